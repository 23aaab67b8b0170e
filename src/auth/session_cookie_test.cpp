/*
 * Runs `install_session_cookie` against a fake cabinet window and a clock moved by hand, so up to
 * 40 reads with pauses cost no real waiting. The fake keeps a cookie jar and a text record of the
 * operations, from which the tests read their order and number. `script_cookies` sets what the
 * read-back returns, apart from what was put in the jar, and `fail` makes a named operation fail.
 */
#include "auth/session_cookie.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "common/manual_clock.h"
#include "common/url.h"
#include "released_memory.h"
#include "shell/testing/fake_window.h"

namespace morv {
namespace {

using testing::FakeWindow;

constexpr std::string_view kOrigin = "https://localhost:18443";
// 43 characters long; the comparison test changes the last one, at index 42.
constexpr std::string_view kWebSession = "WebSessionWebSessionWebSessionWebSession123";
constexpr std::string_view kUnconfirmed = "Web-сессия не подтверждена. Кабинет не открыт.";

// The name is written out rather than taken from `kSessionCookieName`, so a changed constant fails
// the tests.
Cookie expected_cookie() {
    return Cookie{"__Host-morv_desktop_session", std::string(kWebSession), "localhost", "/", true, true,
                  Cookie::SameSite::strict};
}

// `Auth` is handed the address of `clock`. The tests keep their `Auth` in a local variable, which
// goes before the fixture and its clock do.
class SessionCookieTest : public ::testing::Test {
protected:
    std::shared_ptr<Auth> make_auth(std::string_view origin = kOrigin) {
        auto auth = new_auth("/nonexistent/signed-out", AuthConfig{std::string(origin), "", &clock});
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a
        // failure the caller gets null.
        EXPECT_TRUE(auth);
        return auth ? *auth : nullptr;
    }

    std::size_t reads() const {
        std::size_t count = 0;
        // Adds 1 for each entry that matches. The origin is part of the text, so the count holds
        // only for an `Auth` made with `kOrigin`.
        for (const std::string& entry : window.record()) count += entry == "cookies_for https://localhost:18443";
        return count;
    }

    ManualClock clock;
    FakeWindow window{"cabinet", false};
};

TEST_F(SessionCookieTest, SetsAHostOnlySecureHttpOnlyStrictCookieAndConfirmsItAtOnce) {
    auto auth = make_auth();
    ASSERT_TRUE(install_session_cookie(*auth, window, kWebSession));

    const auto jar = window.cookie_jar();
    ASSERT_EQ(jar.size(), 1u);
    const Cookie& cookie = jar.front();
    EXPECT_EQ(cookie.name, "__Host-morv_desktop_session");
    EXPECT_EQ(cookie.value, kWebSession);
    EXPECT_EQ(cookie.domain, "localhost");
    EXPECT_EQ(cookie.path, "/");
    EXPECT_TRUE(cookie.secure);
    EXPECT_TRUE(cookie.http_only);
    EXPECT_EQ(cookie.same_site, Cookie::SameSite::strict);
    // The cookie is set first, then the whole jar is searched for cookies that would shadow it,
    // and only then is it read back. Here nothing has to be deleted and the first read confirms,
    // so there is no fourth operation and no pause.
    EXPECT_EQ(window.record(),
              (std::vector<std::string>{"set_cookie __Host-morv_desktop_session", "all_cookies",
                                        "cookies_for https://localhost:18443"}));
    EXPECT_EQ(clock.sleeps(), 0u);
}

TEST_F(SessionCookieTest, ComparesNameValueSecureHttpOnlyPathAndDomainButNotSameSite) {
    struct Case {
        const char* what;
        void (*change)(Cookie&);
        bool matches;
    };
    // Just one leading dot is taken off the domain: ".localhost" becomes "localhost" and matches,
    // while "..localhost" becomes ".localhost" and does not. The value differs only in its last
    // character, so a comparison that stopped short would let it through. SameSite has no part in
    // the check.
    const Case cases[] = {
        {"as set", [](Cookie&) {}, true},
        {"domain with a leading dot", [](Cookie& c) { c.domain = ".localhost"; }, true},
        {"SameSite None", [](Cookie& c) { c.same_site = Cookie::SameSite::none; }, true},
        {"SameSite unset", [](Cookie& c) { c.same_site = Cookie::SameSite::unset; }, true},
        {"without HttpOnly", [](Cookie& c) { c.http_only = false; }, false},
        {"without Secure", [](Cookie& c) { c.secure = false; }, false},
        {"another path", [](Cookie& c) { c.path = "/app"; }, false},
        {"no path", [](Cookie& c) { c.path.reset(); }, false},
        {"no domain", [](Cookie& c) { c.domain.reset(); }, false},
        {"another domain", [](Cookie& c) { c.domain = "account.localhost"; }, false},
        {"two leading dots", [](Cookie& c) { c.domain = "..localhost"; }, false},
        {"another value", [](Cookie& c) { c.value[42] = 'x'; }, false},
        {"another name", [](Cookie& c) { c.name = "__Host-morv_desktop_sessions"; }, false},
        {"the name in capitals", [](Cookie& c) { c.name = "__HOST-MORV_DESKTOP_SESSION"; }, false},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        // Each case has its own clock and window, so that its pauses and reads are counted from
        // zero.
        ManualClock case_clock;
        auto auth = new_auth("/nonexistent/signed-out", AuthConfig{std::string(kOrigin), "", &case_clock});
        ASSERT_TRUE(auth);
        FakeWindow cabinet("cabinet", false);
        Cookie read_back = expected_cookie();
        test_case.change(read_back);
        // An unrelated cookie comes first, so the search has to go on past one that does not
        // match.
        cabinet.script_cookies({Cookie{"other", "x", "localhost", "/", true, true}, read_back});

        const Status installed = install_session_cookie(**auth, cabinet, kWebSession);
        if (test_case.matches) {
            EXPECT_TRUE(installed);
            EXPECT_EQ(case_clock.sleeps(), 0u);
        } else {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.message(), kUnconfirmed);
            const auto record = cabinet.record();
            EXPECT_EQ(std::count(record.begin(), record.end(), "cookies_for https://localhost:18443"), 40);
            // 40 reads, 50 ms apart.
            EXPECT_EQ(case_clock.sleeps(), 39u);
            // 39 pauses of 50 ms make 1950 ms. No pause follows the last read, since nothing would
            // be read after it.
            EXPECT_EQ(case_clock.monotonic_now().time_since_epoch(), std::chrono::milliseconds(39 * 50));
        }
    }
}

TEST_F(SessionCookieTest, KeepsReadingUntilTheCookieShowsUp) {
    auto auth = make_auth();
    window.script_cookies({});
    clock.set_on_sleep([&](std::chrono::milliseconds) {
        // `sleeps()` already counts the pause in progress, so the cookie appears during the third
        // one: reads 1 to 3 find nothing and read 4 confirms.
        if (clock.sleeps() == 3) window.script_cookies({expected_cookie()});
    });
    ASSERT_TRUE(install_session_cookie(*auth, window, kWebSession));
    EXPECT_EQ(reads(), 4u);
    EXPECT_EQ(clock.sleeps(), 3u);
}

TEST_F(SessionCookieTest, ReportsEachFailureWithItsOwnMessage) {
    struct Case {
        std::string_view origin;
        const char* failing;  // a window operation, or none
        const char* message;
    };
    // "data:,no-host" parses as a URL but has no host, so it passes the first check and stops at
    // the second. The last two operations both belong to the read-back and share its message.
    const Case cases[] = {
        {"not an origin", nullptr, "Недопустимый auth origin."},
        {"data:,no-host", nullptr, "Недопустимый auth host."},
        {kOrigin, "set_cookie", "Не удалось установить защищённую web-сессию."},
        {kOrigin, "all_cookies", "Не удалось проверить web-сессию."},
        {kOrigin, "cookies_for", "Не удалось проверить web-сессию."},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.message);
        auto auth = make_auth(test_case.origin);
        ASSERT_TRUE(auth);
        FakeWindow cabinet("cabinet", false);
        if (test_case.failing) cabinet.fail(test_case.failing);
        const Status installed = install_session_cookie(*auth, cabinet, kWebSession);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.message(), test_case.message);
        // The origin is checked before the window is touched, so a bad one must leave no operation
        // in the record.
        if (!test_case.failing) {
            EXPECT_TRUE(cabinet.record().empty());
        }
    }
}

// The web session goes to the cabinet's jar and is read back only through storage
// that is wiped: no heap block given back holds it.
TEST_F(SessionCookieTest, LeavesNoCopyOfTheWebSessionInReleasedMemory) {
    auto auth = make_auth();
    // Begun after `Auth` is made, so only blocks released from the install onwards are looked at.
    // `kWebSession` itself lies in static storage, not on the heap.
    testing::ReleasedMemoryWatch watch{kWebSession};
    ASSERT_TRUE(install_session_cookie(*auth, window, kWebSession));
    // Shows that the watch saw releases at all; otherwise the zero below would mean nothing.
    EXPECT_GT(watch.blocks_released(), 0);
    EXPECT_EQ(watch.blocks_holding_a_secret(), 0);
}

// Cookies of the session's name that a page planted where the engine would send
// them beside the program's, and nameless ones that the engine sends as a cookie
// of that name: each is gone before the cookie is read back, and everything else
// stays.
TEST_F(SessionCookieTest, DeletesEveryOtherCookieOfItsNameThatTheHostWouldBeSent) {
    struct Case {
        std::string_view origin;
        // A planted cookie without a name is judged by its value: the session's name followed by
        // "=" is enough, even with nothing after it. The bare name, the name with an "s" before
        // the "=", or the name further along in the value is left alone.
        Cookie planted;
        bool deleted;
    };
    const std::string name(kSessionCookieName);
    // A domain cookie reaches the host only at a label boundary. "account.morv.example" ends with
    // "unt.morv.example", but the character before that is "o", not a dot, so ".unt.morv.example"
    // stays, while ".morv.example" goes. "morv.example" without the dot is a host-only cookie of
    // another host and stays too.
    const Case cases[] = {
        {kOrigin, {name, "EVIL", "localhost", "/app", true, false}, true},
        {kOrigin, {name, "EVIL", "localhost", "/app/", true, true}, true},
        {kOrigin, {name, "EVIL", ".localhost", "/", true, false}, true},
        {kOrigin, {name, "EVIL", ".localhost", "/app", false, false}, true},
        {kOrigin, {"morv_desktop_session", "page", "localhost", "/app", true, false}, false},
        {kOrigin, {name, "other", "sub.localhost", "/", true, true}, false},
        {kOrigin, {name, "other", ".sub.localhost", "/", true, true}, false},
        {kOrigin, {name, "other", "elsewhere.example", "/app", true, true}, false},
        {kOrigin, {"", name + "=EVIL", "localhost", "/app", true, false}, true},
        {kOrigin, {"", name + "=EVIL", "localhost", "/", true, true}, true},
        {kOrigin, {"", name + "=", ".localhost", "/", false, false}, true},
        {kOrigin, {"", name, "localhost", "/app", true, false}, false},
        {kOrigin, {"", name + "s=other", "localhost", "/app", true, false}, false},
        {kOrigin, {"", "morv=" + name + "=other", "localhost", "/app", true, false}, false},
        {kOrigin, {"", name + "=other", "elsewhere.example", "/app", true, false}, false},
        {"https://account.morv.example:18443", {name, "EVIL", ".morv.example", "/", true, false}, true},
        {"https://account.morv.example:18443", {name, "EVIL", ".example", "/", true, false}, true},
        {"https://account.morv.example:18443", {name, "EVIL", ".account.morv.example", "/", true, false}, true},
        {"https://account.morv.example:18443", {name, "other", "morv.example", "/", true, false}, false},
        {"https://account.morv.example:18443", {name, "other", ".unt.morv.example", "/", true, false}, false},
        {"https://account.morv.example:18443", {name, "other", ".count.morv.example", "/", true, false}, false},
        {"https://account.morv.example:18443", {name, "other", ".rv.example", "/", true, false}, false},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.planted.name + "=" + test_case.planted.value + " " + test_case.planted.domain.value() +
                     test_case.planted.path.value());
        auto auth = make_auth(test_case.origin);
        FakeWindow cabinet("cabinet", false);
        // Planted before the install, so it is in the jar when the first search for shadowing
        // cookies runs.
        ASSERT_TRUE(cabinet.set_cookie(test_case.planted));
        const std::string host(parse_url(test_case.origin)->host_text().value());
        Cookie own{name, std::string(kWebSession), host, "/", true, true, Cookie::SameSite::strict};
        // With the program's own cookie scripted, the first read confirms, so one search alone
        // decides what is left in the jar.
        cabinet.script_cookies({own});
        ASSERT_TRUE(install_session_cookie(*auth, cabinet, kWebSession));

        const auto jar = cabinet.cookie_jar();
        // Looked up by value, because the planted cookie often has the same name as the program's.
        const bool kept = std::ranges::any_of(jar, [&](const Cookie& c) { return c.value == test_case.planted.value; });
        EXPECT_EQ(kept, !test_case.deleted);
        EXPECT_TRUE(std::ranges::any_of(jar, [&](const Cookie& c) { return c.value == kWebSession; }));
        const auto record = cabinet.record();
        const std::string deletion = "delete_cookie " + test_case.planted.name + " " + *test_case.planted.domain + " " +
                                     *test_case.planted.path;
        // The record must hold this deletion once or not at all. For a nameless cookie the empty
        // name leaves two spaces in a row in the text.
        EXPECT_EQ(std::ranges::count(record, deletion), test_case.deleted ? 1 : 0);
    }
}

TEST_F(SessionCookieTest, ACookieThatCannotBeDeletedFailsTheReadBack) {
    auto auth = make_auth();
    ASSERT_TRUE(window.set_cookie(Cookie{std::string(kSessionCookieName), "EVIL", "localhost", "/app", true, false}));
    // Setting the cookie still works, but the one planted at "/app" has to be deleted before the
    // first read. That failure ends the install at once, without another of the 40 tries.
    window.fail("delete_cookie");
    const Status installed = install_session_cookie(*auth, window, kWebSession);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.message(), "Не удалось проверить web-сессию.");
}

// Each confirmed cookie gives the cabinet one reload; a failed install gives none.
TEST_F(SessionCookieTest, AConfirmedCookieAllowsTheCabinetOneReload) {
    auto auth = make_auth();
    ASSERT_TRUE(install_session_cookie(*auth, window, kWebSession));
    // `exchange` uses up the allowance and leaves the flag false, so the end of the test can tell
    // whether the second install set it again.
    EXPECT_TRUE(auth->cabinet_reload_left.exchange(false));
    // With nothing to read back, all 40 reads miss and the install returns without reaching the
    // line that sets the flag.
    window.script_cookies({});
    ASSERT_FALSE(install_session_cookie(*auth, window, kWebSession));
    EXPECT_FALSE(auth->cabinet_reload_left);
}

}  // namespace
}  // namespace morv
