/*
 * Drives login in both modes through whole attempts, with an HTTPS stub as the account service, a
 * fake shell and a test browser that follows the authorize address. Instance bundles one program's
 * doubles with its Auth, and LoginTest supplies the shared stub and a temporary marker path. Hooks
 * on the browser and on window lookups freeze an attempt at a chosen moment, to look at its state
 * or to let another operation overtake it. Tests of failures check the returned message together
 * with the status, marker, stored secret and requests, since login has to keep these consistent.
 */
#include "auth/login.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "auth/login_test_support.h"
#include "auth/sign_out.h"
#include "auth/sign_out_test_support.h"
#include "auth/stored_session.h"
#include "common/crypto.h"
#include "common/manual_clock.h"
#include "https_stub.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::account_service_script;
using testing::answer;
using testing::AuthorizeRequest;
using testing::FakeApp;
using testing::TempFolder;
using testing::TestBrowser;
using testing::tokens_json;

constexpr std::string_view kWaiting = "Ожидаем подтверждение входа…";
constexpr std::string_view kSignedIn = "Вход подтверждён. Данные кабинета находятся в отдельном временном WebView.";
// Returned when the wait for the redirect ends without a code. Cancellation and time-out share
// this text, so a test that must tell them apart needs other evidence, such as elapsed time.
constexpr std::string_view kListenerCancelled = "Вход отменён или время ожидания истекло.";

// Builds the record with the same field order as the program writes it, so a stored secret can be
// compared as whole text as well as planted.
std::string stored_json(const std::string& origin, const std::string& user_id, const std::string& refresh_token,
                        std::uint64_t expires) {
    return R"({"origin":")" + origin + R"(","user_id":")" + user_id + R"(","refresh_token":")" + refresh_token +
           R"(","expires":)" + std::to_string(expires) + "}";
}

// One program instance: its shell double, its browser and its Auth.
struct Instance {
    Instance(const std::filesystem::path& marker, const HttpsStub& stub, Clock* clock)
        : app(std::make_shared<FakeApp>()), browser(*app) {
        auto made = new_auth(marker, AuthConfig{stub.origin(), stub.trust_anchor().string(), clock});
        // A constructor cannot return a Status, and an exception fails the test before a null Auth
        // is used.
        if (!made) throw std::runtime_error(made.message());
        auth = *made;
    }

    Status sign_in() { return login(*auth, app, false); }
    Status resume() { return login(*auth, app, true); }

    std::optional<std::string> secret() const {
        return app->credential_store().secret(kCredentialService, kCredentialAccount);
    }
    void put_secret(std::string secret) {
        app->credential_store().put(kCredentialService, kCredentialAccount, std::move(secret));
    }
    bool marker() const { return std::filesystem::exists(auth->marker_path); }
    AuthStatus status() const { return auth_status_snapshot(*auth); }
    // Copies the token while the state lock is held; a view into the session could dangle once
    // another operation replaces it.
    std::optional<std::string> live_refresh_token() const {
        const auto inner = auth->inner.lock();
        if (!inner->session) return std::nullopt;
        return std::string(inner->session->refresh_token.view());
    }

    // The browser is constructed from the app, so the app must stay declared first.
    std::shared_ptr<FakeApp> app;
    TestBrowser browser;
    std::shared_ptr<Auth> auth;
};

class LoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { stub_ = new HttpsStub(account_service_script()); }
    static void TearDownTestSuite() {
        delete stub_;
        stub_ = nullptr;
    }
    void SetUp() override {
        // Tests replace single routes of the shared stub, and those changes would carry over to
        // the next test without this reset.
        stub().set_script(account_service_script());
        stub().clear_requests();
    }

    static HttpsStub& stub() { return *stub_; }
    std::filesystem::path marker_path() const { return folder.path() / "data" / "signed-out"; }
    // Without arguments the instance uses the common marker path and no clock of its own. Calling
    // it with a ManualClock fixes the time, and passing another marker path lets a test make the
    // marker impossible to write.
    std::unique_ptr<Instance> instance(Clock* clock = nullptr, std::filesystem::path marker = {}) {
        return std::make_unique<Instance>(marker.empty() ? marker_path() : marker, stub(), clock);
    }

    // The revoke requests as pairs of refresh token and Authorization header ("" without one).
    static std::vector<std::pair<std::string, std::string>> revokes() {
        std::vector<std::pair<std::string, std::string>> found;
        for (const StubRequest& request : stub().requests_to("/desktop/revoke")) {
            found.emplace_back(request.json_body().value("refresh_token", ""),
                               request.header("Authorization").value_or(""));
        }
        return found;
    }

    TempFolder folder;

private:
    static HttpsStub* stub_;
};

HttpsStub* LoginTest::stub_ = nullptr;

// --- Sign-in through the browser ---

TEST_F(LoginTest, SignsInThroughTheBrowserAndOpensTheCabinetWithItsCookie) {
    auto program = instance();
    // A leftover record from another user. It must disappear before the browser opens, not merely
    // be overwritten at the end.
    program->put_secret(stored_json(stub().origin(), "user-0", std::string(43, 'r'), 1));
    std::optional<AuthStatus> status_while_waiting;
    bool marker_while_waiting = false;
    std::optional<std::string> secret_while_waiting;
    // The hook runs inside open_in_browser, so it sees the state exactly as it is when the user
    // would be looking at the browser. Returning true lets the test browser complete the redirect;
    // false leaves the sign-in waiting.
    program->browser.set_on_open([&](const AuthorizeRequest&) {
        status_while_waiting = program->status();
        marker_while_waiting = program->marker();
        secret_while_waiting = program->secret();
        return true;
    });
    // Taken before the call, to give a lower bound for the stored expiry, as this test runs
    // without a manual clock.
    const std::uint64_t before = unix_now();

    const Status result = program->sign_in();
    ASSERT_TRUE(result) << result.message();

    // While the browser was open: resume blocked, the old record gone.
    ASSERT_TRUE(status_while_waiting);
    EXPECT_EQ(*status_while_waiting, (AuthStatus{"signing_in", std::string(kWaiting), std::nullopt}));
    EXPECT_TRUE(marker_while_waiting);
    EXPECT_FALSE(secret_while_waiting);

    // The authorize address: five form-encoded pairs in order.
    const auto opened = program->browser.opened();
    ASSERT_EQ(opened.size(), 1u);
    const AuthorizeRequest& authorize = opened.front();
    const std::string port = std::to_string(authorize.port);
    // The prefix fixes the percent-encoding of the redirect address: its colons become %3A and its
    // slashes %2F. The challenge and state are random, so they are checked separately.
    EXPECT_TRUE(authorize.address.starts_with(stub().origin() +
                                              "/desktop/authorize?client_id=morv-desktop&redirect_uri=http%3A%2F%2F"
                                              "127.0.0.1%3A" +
                                              port + "%2Fcallback&code_challenge_method=S256&code_challenge="))
        << authorize.address;
    // Checked with ASSERT, because the lines below index the pairs up to 4.
    ASSERT_EQ(authorize.pairs.size(), 5u);
    const char* names[] = {"client_id", "redirect_uri", "code_challenge_method", "code_challenge", "state"};
    for (std::size_t index = 0; index < 5; ++index) EXPECT_EQ(authorize.pairs[index].first, names[index]);
    EXPECT_EQ(authorize.redirect_uri, "http://127.0.0.1:" + port + "/callback");
    const std::string challenge = authorize.pairs[3].second;
    EXPECT_TRUE(is_token_text(authorize.state));
    EXPECT_TRUE(program->browser.callback_answers().front().starts_with("HTTP/1.1 200 OK\r\n"));

    // The token exchange: the code with the verifier whose S256 challenge went to the browser.
    const auto exchanges = stub().requests_to("/desktop/token");
    ASSERT_EQ(exchanges.size(), 1u);
    // The verifier is known outside the program just from this request, so it is read here and its
    // challenge computed again to compare with the one the browser received.
    const std::string verifier = exchanges.front().json_body().value("code_verifier", "");
    EXPECT_TRUE(is_token_text(verifier));
    // The state travels through the browser, so reusing it as the verifier would give the verifier
    // away.
    EXPECT_NE(verifier, authorize.state);
    EXPECT_EQ(pkce_challenge(verifier), challenge);
    EXPECT_EQ(exchanges.front().body, R"({"client_id":"morv-desktop","code":")" + std::string(TestBrowser::kCode) +
                                          R"(","code_verifier":")" + verifier + R"(","redirect_uri":")" +
                                          authorize.redirect_uri + R"("})");
    // The exchange is proved by code and verifier; no access token exists yet.
    EXPECT_FALSE(exchanges.front().header("Authorization"));

    // Signed in: the session live, stored, resume allowed, the cabinet open.
    EXPECT_EQ(program->status(), (AuthStatus{"signed_in", std::string(kSignedIn), "user-1"}));
    EXPECT_EQ(program->live_refresh_token(), std::string(43, 'R'));
    const auto secret = program->secret();
    ASSERT_TRUE(secret);
    const auto stored = parse_stored(*secret);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->origin.view(), stub().origin());
    EXPECT_EQ(stored->user_id.view(), "user-1");
    EXPECT_EQ(stored->refresh_token.view(), std::string(43, 'R'));
    // Lower and upper bound together allow for the seconds that pass during the sign-in. If it
    // starts at 1,000 and ends at 1,002, an expiry from 87,400 to 87,402 passes.
    EXPECT_GE(stored->expires, before + 86'400);
    EXPECT_LE(stored->expires, unix_now() + 86'400);
    EXPECT_FALSE(program->marker());
    const auto cabinet = program->app->fake_window("cabinet");
    ASSERT_TRUE(cabinet);
    EXPECT_TRUE(cabinet->state().visible);
    EXPECT_EQ(cabinet->state().url, stub().origin() + "/app/#limits");
    EXPECT_EQ(cabinet->record(), (std::vector<std::string>{"set_cookie __Host-morv_desktop_session", "all_cookies",
                                                          "cookies_for " + stub().origin(),
                                                          "navigate " + stub().origin() + "/app/#limits", "show",
                                                          "focus"}));
    // One cookie in the jar means that the cabinet received the web session and nothing else.
    ASSERT_EQ(cabinet->cookie_jar().size(), 1u);
    EXPECT_EQ(cabinet->cookie_jar().front().value, std::string(43, 'W'));
    EXPECT_TRUE(revokes().empty());
}

TEST_F(LoginTest, SigningInWhileSignedInClosesTheCabinetAndRevokesTheOldSessionBeforeTheBrowserOpens) {
    auto program = instance();
    // Gives the program a live session whose tokens, 43 'a' and 43 'r', cannot be confused with
    // the 'A' and 'R' issued by the stub.
    testing::make_signed_in(*program->auth, testing::test_session("user-0", 'a', 'r'));
    const auto old_cabinet = program->app->add_window("cabinet", true, stub().origin() + "/app/#limits");
    bool old_cabinet_closed = false;
    std::vector<std::pair<std::string, std::string>> revoked_before_browser;
    // The values are captured at the moment the browser opens. Checking after sign_in had returned
    // would not show that closing and revoking came first.
    program->browser.set_on_open([&](const AuthorizeRequest&) {
        old_cabinet_closed = old_cabinet->destroyed();
        revoked_before_browser = revokes();
        return true;
    });

    const Status result = program->sign_in();
    ASSERT_TRUE(result) << result.message();
    EXPECT_TRUE(old_cabinet_closed);
    const auto old_record = old_cabinet->record();
    // Hidden first, so the user does not see the page while its data is cleared, and destroyed
    // last, since clearing needs a window that still exists.
    EXPECT_EQ(std::vector<std::string>(old_record.begin(), old_record.begin() + 3),
              (std::vector<std::string>{"hide", "clear_browsing_data", "destroy"}));
    // The revoke carries the old session's own access token, which is why begin_attempt moves the
    // whole session out instead of just dropping it.
    EXPECT_EQ(revoked_before_browser,
              (std::vector<std::pair<std::string, std::string>>{{std::string(43, 'r'), "Bearer " + std::string(43, 'a')}}));
    EXPECT_EQ(program->status().user_id, "user-1");
    EXPECT_EQ(program->live_refresh_token(), std::string(43, 'R'));
}

TEST_F(LoginTest, ASecondSignInCancelsTheFirstWhichLeavesEverythingToTheSecond) {
    auto program = instance();
    // Signals that the first attempt has reached the browser, so the second cannot start too early
    // and overtake it at another step.
    std::promise<void> first_opened;
    int opens = 0;
    program->browser.set_on_open([&](const AuthorizeRequest&) {
        // The promise may be set just once, so the second opening must skip this branch. It
        // returns true and completes the sign-in.
        if (++opens == 1) {
            first_opened.set_value();
            return false;  // the user leaves the first browser tab alone
        }
        return true;
    });
    Status first;
    std::chrono::steady_clock::time_point first_answered;
    std::thread first_call([&] {
        // Written by the thread and read after join, which orders the two accesses.
        first = program->sign_in();
        first_answered = std::chrono::steady_clock::now();
    });
    ASSERT_EQ(first_opened.get_future().wait_for(10s), std::future_status::ready);

    const auto second_started = std::chrono::steady_clock::now();
    // Beginning the second attempt raises the generation, which ends the first one's wait for its
    // redirect.
    const Status second = program->sign_in();
    first_call.join();

    ASSERT_FALSE(first);
    EXPECT_EQ(first.message(), kListenerCancelled);
    // Ended by the second, not by its own 120-second time-out.
    EXPECT_LT(first_answered - second_started, 60s);
    ASSERT_TRUE(second) << second.message();
    // fail_attempt of the first call finds a newer generation, so it must not put "signed_out"
    // over this status, delete the new secret or write the marker, whichever call finishes last.
    EXPECT_EQ(program->status(), (AuthStatus{"signed_in", std::string(kSignedIn), "user-1"}));
    EXPECT_TRUE(program->secret());
    EXPECT_FALSE(program->marker());
    EXPECT_TRUE(program->app->fake_window("cabinet")->state().visible);
    // Just the second attempt obtained a code, so a single exchange was sent.
    EXPECT_EQ(stub().requests_to("/desktop/token").size(), 1u);
}

TEST_F(LoginTest, ACabinetThatAppearsBeforeTheOperationLockIsClosedUnderItBeforeTheBrowserOpens) {
    auto program = instance();
    std::shared_ptr<testing::FakeWindow> late_cabinet;
    int lookups = 0;
    // The first lookup of the cabinet belongs to the close made before the operation lock. Adding
    // a window at that point leaves work for the second close, made under the lock.
    program->app->set_on_query([&](const std::string& query) {
        // An older attempt shows its cabinet just after this one's first close.
        if (query == "window cabinet" && ++lookups == 1) late_cabinet = program->app->add_window("cabinet", true);
    });
    std::vector<std::string> late_cabinet_at_browser;
    program->browser.set_on_open([&](const AuthorizeRequest&) {
        // Recorded when the browser opens, which proves that the late window was closed by then
        // and not by the later steps of finish_login.
        late_cabinet_at_browser = late_cabinet->record();
        return true;
    });

    ASSERT_TRUE(program->sign_in());
    EXPECT_EQ(late_cabinet_at_browser, (std::vector<std::string>{"hide", "clear_browsing_data", "destroy"}));
}

TEST_F(LoginTest, ANewerOperationBeforeTheStoreIsClearedStopsTheSignInThere) {
    auto program = instance();
    const std::string secret = stored_json(stub().origin(), "user-0", std::string(43, 'r'), 1);
    program->put_secret(secret);
    int lookups = 0;
    // The second close is the last act of begin_attempt, after its own generation check. The newer
    // generation is therefore first noticed in clear_previous_sign_in, before that writes the
    // marker or deletes the secret.
    program->app->set_on_query([&](const std::string& query) {
        // A sign-out begins while the attempt closes the cabinet the second time.
        if (query == "window cabinet" && ++lookups == 2) (void)new_generation(*program->auth);
    });

    const Status result = program->sign_in();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), "Вход отменён.");
    EXPECT_FALSE(program->marker());
    // The record stays as it was: once superseded, the attempt leaves the store to the newer
    // operation.
    EXPECT_EQ(program->secret(), secret);
    EXPECT_TRUE(program->app->opened_urls().empty());
    // The status remains "signing_in", because fail_attempt does not touch it for a stale
    // generation. Setting the next status falls to the newer operation, which this test imitates
    // by its generation alone.
    EXPECT_EQ(program->status(), (AuthStatus{"signing_in", std::string(kWaiting), std::nullopt}));
}

TEST_F(LoginTest, ASignOutWhileTheBrowserIsOpenLeavesTheStatusAsTheSignOutLeftIt) {
    auto program = instance();
    Status signed_out = fail("not signed out");
    program->browser.set_on_open([&](const AuthorizeRequest&) {
        // The sign-out runs on the same thread, from inside open_in_browser. This works because
        // sign_in has released the operation lock before opening the browser; holding it there
        // would block the two on each other.
        signed_out = logout(*program->auth, program->app);
        return false;
    });

    const Status result = program->sign_in();
    ASSERT_TRUE(signed_out) << signed_out.message();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), kListenerCancelled);
    // The message of the sign-out must survive. The failed sign-in returns its own message to its
    // caller but does not write it into the status.
    EXPECT_EQ(program->status(), AuthStatus::signed_out("Вы вышли. Локальный кабинет закрыт."));
}

TEST_F(LoginTest, EveryFailureOfTheCurrentSignInBlocksResumeClearsTheStoreAndSignsOut) {
    struct Case {
        const char* message;
        std::function<void(Instance&)> arrange;
        // The flags describe the usual outcome, a failure after the browser has opened with
        // cleanup that succeeds; cases that differ override them.
        bool marker_written = true;
        bool secret_deleted = true;
        bool browser_opened = true;
    };
    // The marker's parent is an ordinary file, so no marker can be created beneath it and the
    // write fails.
    const auto blocked_marker = folder.path() / "a-file" / "signed-out";
    std::ofstream(folder.path() / "a-file") << "in the way";
    // Replaces the token route alone. The other routes keep their normal answers, so the failure
    // comes from the exchange.
    const auto token_answer = [](nlohmann::json route) {
        auto script = account_service_script();
        script["routes"]["/desktop/token"] = std::move(route);
        stub().set_script(script);
    };
    // The first three cases stop in clear_previous_sign_in. With an unwritable marker the secret
    // is still deleted, by fail_attempt; when the store cannot be opened or refuses to delete, the
    // secret remains, but the marker blocks resume.
    const Case cases[] = {
        {"Хранилище недоступно.", {}, false, true, false},
        {"Системное хранилище недоступно.", [](Instance& p) { p.app->credential_store().fail("open"); }, true, false,
         false},
        {"Не удалось очистить прежний вход.", [](Instance& p) { p.app->credential_store().fail("delete"); }, true,
         false, false},
        {"Не удалось открыть системный браузер.", [](Instance& p) { p.app->fail("open_in_browser"); }},
        // The user closes the browser without signing in: the wait ends after 120 s of the clock.
        {"Вход отменён или время ожидания истекло.",
         [](Instance& p) { p.browser.set_on_open([](const AuthorizeRequest&) { return false; }); }},
        {"Сессия недействительна. Войдите заново.",
         [&](Instance&) { token_answer(answer(401, {{"error", "invalid_grant"}})); }},
        {"Некорректный ответ сервера.", [&](Instance&) { token_answer(answer(200, nlohmann::json::object())); }},
        {"Некорректная сессия сервера.", [&](Instance&) { token_answer(answer(200, tokens_json("poc-a", 'A', 'R', 'W'))); }},
        {"Не удалось открыть кабинет.", [](Instance& p) { p.app->fail("build_window"); }},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.message);
        // Called again for each case, because a case may have replaced the token route and the
        // stub keeps counting requests.
        SetUp();
        std::error_code ignored;
        // The cases share one path, so a marker left by the previous case would hide a missing
        // write. The error is ignored because the file may not exist.
        std::filesystem::remove(marker_path(), ignored);
        // With a manual clock the case without a redirect reaches its time limit by the clock's
        // time.
        ManualClock clock;
        auto program = instance(&clock, test_case.marker_written ? marker_path() : blocked_marker);
        program->put_secret(stored_json(stub().origin(), "user-0", std::string(43, 'r'), 1));
        // The first case has nothing to arrange beyond its marker path, and calling an empty
        // std::function would throw.
        if (test_case.arrange) test_case.arrange(*program);

        const Status result = program->sign_in();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), test_case.message);
        // The user must see the same text that the caller receives, so the status is built from
        // the returned message.
        EXPECT_EQ(program->status(), AuthStatus::signed_out(test_case.message));
        EXPECT_EQ(program->marker(), test_case.marker_written);
        EXPECT_EQ(program->secret().has_value(), !test_case.secret_deleted);
        EXPECT_FALSE(program->live_refresh_token());
        EXPECT_FALSE(program->app->window("cabinet"));
        // Opened addresses show whether the attempt got past clearing the store, and the redirect
        // port is parsed from them.
        const auto opened = program->app->opened_urls();
        EXPECT_EQ(!opened.empty(), test_case.browser_opened);
        // The listener is closed whatever happened.
        if (!opened.empty()) {
            EXPECT_TRUE(testing::port_refuses(TestBrowser::parse(opened.front()).port));
        }
    }
}

TEST_F(LoginTest, TheTokensOfAFailedFinishAreRevoked) {
    auto program = instance();
    program->app->fail("build_window");
    ASSERT_FALSE(program->sign_in());
    // Exactly one revoke: finish_login sends it while cleaning up, and fail_attempt does not send
    // another.
    EXPECT_EQ(revokes(),
              (std::vector<std::pair<std::string, std::string>>{{std::string(43, 'R'), "Bearer " + std::string(43, 'A')}}));
}

// --- The three early returns change no status ---

TEST_F(LoginTest, AnUpdateUnderWayRefusesBeforeAnything) {
    auto program = instance();
    const auto cabinet = program->app->add_window("cabinet", true);
    // Set before the call, so the check at the very top of begin_attempt answers, not the later
    // one under the lock.
    program->auth->gate.update_in_progress.store(true);
    for (const bool resume : {false, true}) {
        const Status result = login(*program->auth, program->app, resume);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), "Выполняется обновление. Дождитесь перезапуска MORV.");
    }
    // The counter is still zero, so the refusal came before new_generation. Otherwise the call
    // would have cancelled a running attempt without replacing it.
    EXPECT_EQ(program->auth->attempt.load(), 0u);
    EXPECT_EQ(program->status(), AuthStatus::signed_out("Войдите через системный браузер."));
    EXPECT_FALSE(cabinet->destroyed());
    EXPECT_FALSE(program->marker());
}

TEST_F(LoginTest, AnUpdateOrANewerAttemptSeenUnderTheOperationLockStopsTheAttemptQuietly) {
    struct Case {
        const char* message;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*meanwhile)(Auth&);
    };
    const Case cases[] = {
        {"Выполняется обновление.", [](Auth& auth) { auth.gate.update_in_progress.store(true); }},
        {"Вход отменён.", [](Auth& auth) { new_generation(auth); }},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.message);
        auto program = instance();
        const auto cabinet = program->app->add_window("cabinet", true);
        Status result;
        std::thread attempt;
        {
            // Holding the operation lock stops the attempt between its first checks and the
            // repeated ones, which opens the gap this test needs.
            const auto held = program->auth->gate.operation.lock();
            // The loop below waits for a non-zero generation, which shows that the attempt has
            // passed its first update check. Without that wait, the update flag could be seen too
            // early and give the other message.
            attempt = std::thread([&] { result = program->sign_in(); });
            while (program->auth->attempt.load() == 0) std::this_thread::sleep_for(1ms);
            // Done while the lock is still held, so the attempt finds the change as soon as it
            // gets the lock.
            test_case.meanwhile(*program->auth);
        }
        attempt.join();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), test_case.message);
        EXPECT_GE(program->auth->attempt.load(), 1u);
        // The first close needs no lock, so the cabinet is gone even though the attempt stops
        // afterwards.
        EXPECT_TRUE(cabinet->destroyed());
        // The checks under the lock come before the status is set to "signing_in", and login
        // returns their failure without fail_attempt.
        EXPECT_EQ(program->status(), AuthStatus::signed_out("Войдите через системный браузер."));
        EXPECT_FALSE(program->marker());
        EXPECT_TRUE(program->app->opened_urls().empty());
    }
}

// --- Resume ---

class ResumeTest : public LoginTest {
protected:
    // A fixed second lets the tests place a record's expiry exactly before, on or after the
    // present.
    static constexpr std::uint64_t kNow = 1'700'000'000;
    ManualClock clock{kNow};
};

TEST_F(ResumeTest, TradesTheStoredRefreshTokenForANewSessionWithoutTheBrowser) {
    auto program = instance(&clock);
    // One second after the present is the earliest expiry that is still accepted.
    program->put_secret(stored_json(stub().origin(), "user-1", std::string(43, 'R'), kNow + 1));

    const Status result = program->resume();
    ASSERT_TRUE(result) << result.message();
    const auto refreshes = stub().requests_to("/desktop/refresh");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes.front().body, R"({"refresh_token":")" + std::string(43, 'R') + R"("})");
    // The refresh token in the body is the whole proof; no access token goes with it.
    EXPECT_FALSE(refreshes.front().header("Authorization"));
    EXPECT_TRUE(program->app->opened_urls().empty());
    EXPECT_EQ(program->status(), (AuthStatus{"signed_in", std::string(kSignedIn), "user-1"}));
    EXPECT_EQ(program->auth->inner.lock()->access_expires_at, kNow + 300);
    // The service answered with a new refresh token, so the stored 'R' must be replaced by 'S'
    // with a new expiry. Keeping the old record would leave the next resume with a token already
    // traded in.
    EXPECT_EQ(program->secret(), stored_json(stub().origin(), "user-1", std::string(43, 'S'), kNow + 86'400));
    EXPECT_EQ(program->app->fake_window("cabinet")->state().url, stub().origin() + "/app/#limits");
}

TEST_F(ResumeTest, EveryFailureOfTheCurrentResumeBlocksResumeClearsTheStoreAndSignsOut) {
    struct Case {
        const char* what;
        const char* message;
        std::optional<std::string> secret;
        std::function<void(Instance&)> arrange;
        // True for the cases where the stored record passes the local checks and the service is
        // asked.
        bool refresh_sent = false;
    };
    const std::string origin = stub().origin();
    const std::string refresh(43, 'R');
    // Changes the refresh route alone, leaving the revoke route to answer as usual.
    const auto refresh_answer = [](nlohmann::json route) {
        auto script = account_service_script();
        script["routes"]["/desktop/refresh"] = std::move(route);
        stub().set_script(script);
    };
    // The cases follow the order of the checks in resume_session. Around the expiry, a record for
    // 1,700,000,000 is refused when the clock shows that same second, and a refresh token of 42
    // characters fails where one of 43 passes.
    const Case cases[] = {
        {"marker present", "Восстановление отключено после выхода. Выполните новый вход.",
         stored_json(origin, "user-1", refresh, kNow + 60), [](Instance& p) { (void)write_marker(*p.auth); }},
        {"store unavailable", "Системное хранилище недоступно.", stored_json(origin, "user-1", refresh, kNow + 60),
         [](Instance& p) { p.app->credential_store().fail("open"); }},
        {"nothing stored", "Сохранённого входа нет или системное хранилище недоступно.", std::nullopt, {}},
        {"unreadable", "Сохранённого входа нет или системное хранилище недоступно.",
         stored_json(origin, "user-1", refresh, kNow + 60), [](Instance& p) { p.app->credential_store().fail("get"); }},
        {"not a record", "Сохранённый вход повреждён.", R"({"origin":")" + origin + R"(","user_id":"user-1"})", {}},
        {"another origin", "Сохранённый вход истёк.", stored_json("https://localhost:18443", "user-1", refresh, kNow + 60),
         {}},
        {"expires this second", "Сохранённый вход истёк.", stored_json(origin, "user-1", refresh, kNow), {}},
        {"expired", "Сохранённый вход истёк.", stored_json(origin, "user-1", refresh, kNow - 1), {}},
        {"malformed refresh token", "Сохранённый вход истёк.",
         stored_json(origin, "user-1", std::string(42, 'R'), kNow + 60), {}},
        {"refresh refused", "Сессия недействительна. Войдите заново.", stored_json(origin, "user-1", refresh, kNow + 60),
         [&](Instance&) { refresh_answer(answer(401, nlohmann::json::object())); }, true},
        {"another account", "Аккаунт изменился. Войдите заново.", stored_json(origin, "user-1", refresh, kNow + 60),
         [&](Instance&) { refresh_answer(answer(200, tokens_json("user-2", 'B', 'S', 'X'))); }, true},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        SetUp();
        std::error_code ignored;
        std::filesystem::remove(marker_path(), ignored);
        auto program = instance(&clock);
        // No value stands for an empty store, which is different from a record that cannot be read
        // or parsed.
        if (test_case.secret) program->put_secret(*test_case.secret);
        if (test_case.arrange) test_case.arrange(*program);

        const Status result = program->resume();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), test_case.message);
        // Refusals that send no request also end in "signed_out", because login passes them
        // through fail_attempt.
        EXPECT_EQ(program->status(), AuthStatus::signed_out(test_case.message));
        EXPECT_TRUE(program->marker());
        // The comparison goes through std::string, as comparing two character pointers would
        // compare addresses. The record survives just where the store cannot be opened, because
        // deleting it needs the same access; a store that fails on reading can still delete.
        EXPECT_EQ(program->secret().has_value(), test_case.what == std::string("store unavailable"));
        EXPECT_FALSE(program->app->window("cabinet"));
        // Records refused locally must not send their refresh token to the service.
        EXPECT_EQ(stub().requests_to("/desktop/refresh").size(), test_case.refresh_sent ? 1u : 0u);
    }
}

TEST_F(ResumeTest, TheTokensOfAnotherAccountAreRevoked) {
    auto script = account_service_script();
    // The answer is a valid session for "user-2", while the stored record belongs to "user-1".
    script["routes"]["/desktop/refresh"] = answer(200, tokens_json("user-2", 'B', 'S', 'X'));
    stub().set_script(script);
    auto program = instance(&clock);
    program->put_secret(stored_json(stub().origin(), "user-1", std::string(43, 'R'), kNow + 60));

    ASSERT_FALSE(program->resume());
    // The new tokens 'S' and 'B' are revoked, not the stored 'R': the service had already issued
    // them, and dropping them would leave a session that nobody holds.
    EXPECT_EQ(revokes(),
              (std::vector<std::pair<std::string, std::string>>{{std::string(43, 'S'), "Bearer " + std::string(43, 'B')}}));
    EXPECT_FALSE(program->live_refresh_token());
}

TEST_F(ResumeTest, AClockBeforeTheEpochCountsAsTimeZero) {
    // Five seconds before the epoch. Converted to an unsigned number without a lower limit, -5
    // would become an enormous time and make the record look expired.
    clock.set_wall(-5s);
    auto program = instance(&clock);
    // An expiry of 1 is later than the present of 0, so the record is accepted, and the new one
    // ends at 0 + 86,400.
    program->put_secret(stored_json(stub().origin(), "user-1", std::string(43, 'R'), 1));
    const Status result = program->resume();
    ASSERT_TRUE(result) << result.message();
    EXPECT_EQ(program->secret(), stored_json(stub().origin(), "user-1", std::string(43, 'S'), 86'400));
}

TEST_F(LoginTest, ResumeRightAfterASignOutIsRefused) {
    auto program = instance();
    ASSERT_TRUE(program->sign_in());
    // The sign-out leaves the marker behind, and that is the first thing resume_session looks at.
    ASSERT_TRUE(logout(*program->auth, program->app));

    const Status result = program->resume();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), "Восстановление отключено после выхода. Выполните новый вход.");
    // A refused resume replaces the message of the sign-out with its own.
    EXPECT_EQ(program->status(), AuthStatus::signed_out(result.message()));
    // Refused before the store is read, so nothing reaches the service.
    EXPECT_TRUE(stub().requests_to("/desktop/refresh").empty());
}

TEST_F(LoginTest, ResumeWhileSignedInRevokesTheSessionItReplaces) {
    auto program = instance();
    ASSERT_TRUE(program->sign_in());
    // Kept from before the resume, because the same label later finds the new window.
    const auto first_cabinet = program->app->fake_window("cabinet");
    // Leaves just the requests of the resume to be counted.
    stub().clear_requests();

    const Status result = program->resume();
    ASSERT_TRUE(result) << result.message();
    EXPECT_TRUE(first_cabinet->destroyed());
    // begin_attempt revokes the session that was live, with 'R' and 'A', before the stored record
    // is traded for the new one.
    EXPECT_EQ(revokes(),
              (std::vector<std::pair<std::string, std::string>>{{std::string(43, 'R'), "Bearer " + std::string(43, 'A')}}));
    // The live session now holds the token from the refresh answer.
    EXPECT_EQ(program->live_refresh_token(), std::string(43, 'S'));
    EXPECT_TRUE(program->app->fake_window("cabinet")->state().visible);
}

}  // namespace
}  // namespace morv
