/*
 * Runs watchdog rounds against a stub server, a controllable clock and a recording cabinet window,
 * then compares requests, revocations, stored tokens, cookie, status and notices. A typical case
 * signs in, sets a route or a failure, runs one round on the test's own thread and checks what is
 * left. Timing is steered by hooks: the clock's sleep hook counts or stops rounds, while call
 * hooks on the cabinet and the credential store interfere between two steps of a round. Tables of
 * round cases share one fixture, so they sign in afresh per case, and the generation is read
 * before the round because ending a session moves it on.
 */
#include "auth/session_watchdog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/cabinet_session_test_support.h"
#include "auth/sign_out.h"
#include "auth/stored_session.h"
#include "desktop/notification_delivery.h"

namespace morv::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// These texts are spelled out here a second time, so a change of wording in the code under test
// fails these cases. The two cabinet messages tell apart where the loss was noticed: this one when
// a round finds no cabinet before sending its request, the next one when a refresh finds it gone
// while applying its tokens.
constexpr std::string_view kNoCabinetAtCheck = "Кабинет закрыт. Войдите заново.";
constexpr std::string_view kNoCabinetForTokens = "Кабинет закрыт.";
constexpr std::string_view kAccountChanged = "Аккаунт изменился.";
constexpr std::string_view kUnreachable = "Сервер входа недоступен. Кабинет закрыт.";
constexpr std::string_view kRejected = "Сессия недействительна. Войдите заново.";
constexpr std::string_view kMalformed = "Некорректный ответ сервера.";
constexpr std::string_view kInvalidTokens = "Некорректная сессия сервера.";
constexpr std::string_view kNotStored = "Нет доступа к Keychain / Credential Manager. Вход не сохранён.";
constexpr std::string_view kCookieNotSet = "Не удалось установить защищённую web-сессию.";
constexpr std::string_view kSignedOut = "Вы вышли. Локальный кабинет закрыт.";

// Marks the case that needs a delayed answer instead of a cabinet hook; it also serves as the
// trace text.
constexpr std::string_view kDuringTheRequest = "the request";
// Where the cabinet goes in a round: while its request is out, or during the
// install of the answer's cookie, once the cookie is set or the jar has been read.
constexpr std::string_view kCabinetGoesAt[] = {kDuringTheRequest, "set_cookie", "all_cookies"};

// Thrown by the sleep hook to end the watchdog loop under test.
struct LoopStopped : std::runtime_error {
    // A type of its own lets run_loop tell its planned stop from some other exception that escapes
    // a round.
    LoopStopped() : std::runtime_error("the test stopped the watchdog") {}
};

// Builds one entry in the form that revokes() reports: the refresh token from the body, then the
// Authorization value. For a session held in memory both tokens must appear.
std::string revoke_of(const std::string& refresh, const std::string& access) {
    return refresh + " Bearer " + access;
}

// A refresh answer whose tokens differ from those of the sign-in, so a check can tell which pair
// is live, stored or revoked. The default lifetime of 300 is accepted, while 301 is used below as
// out of bounds.
json refreshed_tokens(const std::string& user_id = "user-1", int expires_in = 300) {
    json tokens = tokens_json(user_id, 'B', 'S', 'X');
    tokens["expires_in"] = expires_in;
    return tokens;
}

// Adds the round drivers and the checks on their traces to the shared cabinet fixture.
class SessionWatchdogTest : public CabinetSessionTest {
protected:
    // One round, `gap` wall-clock seconds after the previous one once its pause
    // has passed; a negative gap is a clock that went back.
    void round(std::int64_t gap = 5) {
        // The round sleeps 5 s before it reads the clock, so the previous reading is placed at now
        // + 5 - gap. With now = 1000 and a gap of 16 it is 989, and the round reads 1005, 16
        // later; with -16 it is 1021. The sum is done in signed numbers because a gap may be
        // negative.
        std::uint64_t previous = static_cast<std::uint64_t>(static_cast<std::int64_t>(clock.unix_now()) + 5 - gap);
        session_watchdog_round(*auth, app, previous);
        // The round must hand its own reading to the next one, or a single gap would be seen again
        // in every later round.
        EXPECT_EQ(previous, clock.unix_now());
    }

    // Runs the watchdog loop on this thread for `rounds` rounds; `after_pause`
    // sees each 5-second pause end.
    void run_loop(std::uint64_t rounds, const std::function<void()>& after_pause = {}) {
        // Counts only pauses of the watchdog's own length, so other sleeps on the same clock do
        // not shift the count.
        std::uint64_t pauses = 0;
        clock.set_on_sleep([&](std::chrono::milliseconds slept) {
            if (slept != kWatchdogPause) return;
            // Throws in the pause after the last wanted round: for 3 rounds, the fourth pause
            // stops the loop before a fourth round does any work.
            if (++pauses > rounds) throw LoopStopped();
            if (after_pause) after_pause();
        });
        EXPECT_THROW(session_watchdog(auth, app), LoopStopped);
        // The hook refers to locals of this method, so it has to be removed before they go out of
        // scope.
        clock.set_on_sleep({});
    }

    // The session ended with `reason` by a round that ran under `generation`,
    // with the session-lost notice requested under that generation.
    void expect_ended(std::string_view reason, std::uint64_t generation) {
        // The notice must be the only one requested, which the comparison with a one-element list
        // checks along with its generation.
        expect_session_ended(reason, generation);
        EXPECT_EQ(notice_keys(), (std::vector<std::string>{"session-lost:" + std::to_string(generation)}));
    }

    // Reads the token back through the real record parser. A missing entry and an invalid record
    // both give an empty string, which then fails the comparison with an expected token.
    std::string stored_refresh_token() {
        const std::optional<std::string> secret = stored_secret();
        if (!secret) return {};
        const std::optional<Stored> stored = parse_stored(*secret);
        return stored ? std::string(stored->refresh_token.view()) : std::string();
    }

    // Gives one entry per request in order of arrival, with "-" for a request without an
    // Authorization header, so that a missing header still takes its place in the list.
    std::vector<std::string> bearers_to(const std::string& path) {
        std::vector<std::string> bearers;
        for (const StubRequest& request : stub.requests_to(path)) {
            bearers.push_back(request.header("Authorization").value_or("-"));
        }
        return bearers;
    }

    // One round, with the cabinet destroyed while its request to `path` is out,
    // or while the answer's cookie is installed: once the call `goes_at` is made.
    void round_as_the_cabinet_goes(const std::string& path, const json& reply, std::string_view goes_at) {
        // The answer is held back for 0.3 s so that the cabinet can be destroyed while the round
        // is still waiting for it.
        if (goes_at == kDuringTheRequest) {
            route(path, delayed(reply, 0.3));
            while_request_pending(path, [&] { round(); }, [&] { ASSERT_TRUE(cabinet->destroy()); });
            return;
        }
        route(path, reply);
        // The hook fires from inside the round's own cabinet call, which places the loss between
        // two steps of the cookie install. Entries may carry arguments after the operation's name,
        // hence the prefix match; the result of destroy is ignored so that a repeated match does
        // not fail the test.
        cabinet->set_on_call([window = cabinet.get(), goes_at](const std::string& entry) {
            if (entry.starts_with(goes_at)) (void)window->destroy();
        });
        round();
    }

    std::string set_cookie_entry() const { return "set_cookie " + std::string(kSessionCookieName); }
    std::string cookies_entry() const { return "cookies_for " + stub.origin(); }
};

// Calls the check directly, without a server. The cases sit on both sides of each limit: lifetimes
// 0 and 1, 30 and 31, and lengths 42, 43 and 44. The account cases show that neither letter case
// nor blanks are evened out.
TEST(WebSessionAnswer, PassesOnlyForTheSameAccountAndAWellFormedShortLivedSession) {
    struct Case {
        const char* name;
        std::string user_id;
        std::string web_session;
        std::uint64_t web_expires_in;
        bool passes;
    };
    // Exactly the accepted length, so a case that varies another value fails for that value alone.
    const std::string good(43, 'V');
    const Case cases[] = {
        {"one second", "user-1", good, 1, true},
        {"thirty seconds", "user-1", good, 30, true},
        {"every allowed character", "user-1", "abcXYZ019-_" + std::string(32, 'q'), 5, true},
        {"no lifetime", "user-1", good, 0, false},
        {"thirty-one seconds", "user-1", good, 31, false},
        {"42 characters", "user-1", std::string(42, 'V'), 30, false},
        {"44 characters", "user-1", std::string(44, 'V'), 30, false},
        {"a plus sign", "user-1", std::string(42, 'V') + "+", 30, false},
        {"another account", "user-2", good, 30, false},
        {"the account in other letter case", "User-1", good, 30, false},
        {"the account with a trailing blank", "user-1 ", good, 30, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WebSession answer;
        answer.user_id = SecretString(test.user_id);
        answer.web_session = SecretString(test.web_session);
        answer.web_expires_in = test.web_expires_in;
        EXPECT_EQ(web_session_answer_passes(answer, "user-1"), test.passes);
    }
}

// A cabinet window is present here, so it is the missing session alone that keeps the rounds idle.
TEST_F(SessionWatchdogTest, WithoutASessionItOnlySleepsFiveSecondsARoundAndSendsNothing) {
    const std::uint64_t start = clock.unix_now();
    cabinet = app->add_window("cabinet");
    std::vector<std::uint64_t> round_starts;
    // The hook sees the clock after each pause has passed, so the first reading is 5 and not 0.
    run_loop(3, [&] { round_starts.push_back(clock.unix_now() - start); });

    EXPECT_EQ(round_starts, (std::vector<std::uint64_t>{5, 10, 15}));
    EXPECT_TRUE(stub.requests().empty());
    EXPECT_TRUE(cabinet->record().empty());
    EXPECT_EQ(current_generation(*auth), 0u);
}

// Sign-in is at second 0 with 300 s, and round n runs at 5n. Round 53 has 300 - 265 = 35 s left
// and renews; round 54 has exactly 30 and refreshes. The new tokens last until second 570, so
// rounds 55 and 56, at 275 and 280, renew again.
TEST_F(SessionWatchdogTest, RenewsUntilThirtySecondsAreLeftThenRefreshesOnceThenRenewsAgain) {
    const std::uint64_t start = clock.unix_now();
    sign_in(300);
    // Each round starts with its pause and has made its one request before the next.
    std::vector<std::size_t> requests_before_round;
    run_loop(56, [&] { requests_before_round.push_back(stub.requests().size()); });

    // Before round 1 nothing has been sent and before round 56 there have been 55 requests, so the
    // expected count equals the index. A round that sent two requests or none would shift all
    // later entries.
    std::vector<std::size_t> expected_counts(56);
    for (std::size_t index = 0; index < expected_counts.size(); ++index) expected_counts[index] = index;
    EXPECT_EQ(requests_before_round, expected_counts);

    // Rounds 1 to 53 (up to 265 s) renew; round 54, at 270 s with 30 s left, refreshes.
    std::vector<std::string> expected(53, "/desktop/session");
    // 53 renewals, one refresh and two more renewals make up the 56 rounds.
    expected.push_back("/desktop/refresh");
    expected.insert(expected.end(), 2, "/desktop/session");
    EXPECT_EQ(request_paths(), expected);

    // The last two renewals must carry the new access token, which proves that the refresh
    // replaced the session in memory and not just the stored record.
    std::vector<std::string> bearers(53, "Bearer " + kLiveAccess);
    bearers.insert(bearers.end(), 2, "Bearer " + kRefreshedAccess);
    EXPECT_EQ(bearers_to("/desktop/session"), bearers);
    // The refresh sends no bearer; its refresh token travels in the body, as the next check shows.
    EXPECT_EQ(bearers_to("/desktop/refresh"), (std::vector<std::string>{"-"}));
    EXPECT_EQ(stub.requests_to("/desktop/refresh")[0].json_body(), (json{{"refresh_token", kLiveRefresh}}));
    EXPECT_EQ(stub.requests_to("/desktop/session")[0].json_body(), json::object());

    EXPECT_EQ(live_access_token(), kRefreshedAccess);
    // The new lifetime counts from the round's clock at 270 s, not from the sign-in or from the
    // old expiry.
    EXPECT_EQ(auth->inner.lock()->access_expires_at, start + 270 + 300);
    EXPECT_EQ(stored_refresh_token(), kRefreshedRefresh);
    // The refresh installed a web session of its own, but the two renewals after it have replaced
    // that cookie.
    EXPECT_EQ(cabinet_cookie(), kRenewedWeb);
    EXPECT_EQ(status().phase, "signed_in");
    EXPECT_TRUE(cabinet->state().visible);
    EXPECT_TRUE(notice_keys().empty());
    // Neither a renewal nor a refresh starts a new generation, so a long-lived session stays at
    // the one it began with.
    EXPECT_EQ(current_generation(*auth), 0u);
}

// Exactly 30 s left already means a refresh. In the expired case the token ran out 4 s before the
// round's check, so the comparison must also hold when the expiry lies behind the clock.
TEST_F(SessionWatchdogTest, RenewsOnlyWhileMoreThanThirtySecondsAreLeft) {
    struct Case {
        const char* name;
        std::uint64_t expires_in;  // at sign-in, five seconds before the round
        bool wall_before_epoch;
        const char* path;
    };
    const Case cases[] = {
        {"36 s at sign-in, 31 s at the round", 36, false, "/desktop/session"},
        {"35 s at sign-in, 30 s at the round", 35, false, "/desktop/refresh"},
        {"expired", 1, false, "/desktop/refresh"},
        // A wall clock before the epoch reads 0, so the limit is 30.
        {"before the epoch, expiring at 31", 31, true, "/desktop/session"},
        {"before the epoch, expiring at 30", 30, true, "/desktop/refresh"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The clock is moved before the sign-in so that the expiry is computed from the same
        // reading of 0. An hour before the epoch is far enough that the 5 s pause does not bring
        // the clock past it.
        if (test.wall_before_epoch) clock.set_wall(-1h);
        sign_in_afresh(test.expires_in);
        round();
        EXPECT_EQ(request_paths(), (std::vector<std::string>{test.path}));
        EXPECT_EQ(status().phase, "signed_in");
    }
}

// The first round has 25 s left. Each answer again grants just 30 s, of which 25 are left a pause
// later, so no round gets to renew.
TEST_F(SessionWatchdogTest, TokensOfThirtySecondsOrLessMakeEveryRoundARefresh) {
    route("/desktop/refresh", answer(200, refreshed_tokens("user-1", 30)));
    sign_in(30);
    for (int rounds = 0; rounds < 3; ++rounds) round();

    EXPECT_EQ(request_paths(), (std::vector<std::string>(3, "/desktop/refresh")));
    std::vector<std::string> sent;
    for (const StubRequest& request : stub.requests_to("/desktop/refresh")) {
        sent.push_back(request.json_body().value("refresh_token", ""));
    }
    // The stub returns the same tokens each time. The first request therefore sends the sign-in's
    // refresh token and the next two send the one from the previous answer.
    EXPECT_EQ(sent, (std::vector<std::string>{kLiveRefresh, kRefreshedRefresh, kRefreshedRefresh}));
    EXPECT_EQ(auth->inner.lock()->access_expires_at, clock.unix_now() + 30);
    EXPECT_EQ(status().phase, "signed_in");
}

TEST_F(SessionWatchdogTest, ARefreshSavesTheTokensInstallsTheWebSessionAndReplacesTheSession) {
    sign_in(30);
    // The marker is written beforehand so that its absence after the round can be put down to the
    // refresh.
    ASSERT_TRUE(write_marker(*auth));
    round();

    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/desktop/refresh"}));
    EXPECT_EQ(live_access_token(), kRefreshedAccess);
    EXPECT_EQ(auth->inner.lock()->session->refresh_token.view(), kRefreshedRefresh);
    EXPECT_EQ(auth->inner.lock()->access_expires_at, clock.unix_now() + 300);
    EXPECT_EQ(stored_refresh_token(), kRefreshedRefresh);
    EXPECT_FALSE(marker_exists(*auth));
    EXPECT_EQ(cabinet_cookie(), kRefreshedWeb);
    EXPECT_EQ(status(), (AuthStatus{"signed_in", "signed in", std::string(kUser)}));
    // A refresh that succeeds does not revoke the pair it replaces; revocations belong to sessions
    // that end and to answered tokens that are not kept.
    EXPECT_TRUE(revokes().empty());
}

// The usual gap of 5 s causes no visibility check and no hiding, so the cabinet's record holds
// just the three calls of the cookie install. Tokens, expiry and stored record stay as they were.
TEST_F(SessionWatchdogTest, ARenewalChangesOnlyTheCabinetsCookie) {
    sign_in(300);
    const std::uint64_t expires_at = auth->inner.lock()->access_expires_at;
    round();

    EXPECT_EQ(cabinet_cookie(), kRenewedWeb);
    EXPECT_EQ(cabinet->record(), (std::vector<std::string>{set_cookie_entry(), "all_cookies", cookies_entry()}));
    EXPECT_EQ(live_access_token(), kLiveAccess);
    EXPECT_EQ(auth->inner.lock()->access_expires_at, expires_at);
    EXPECT_EQ(stored_refresh_token(), kLiveRefresh);
}

// A renewal that answers well but fails the answer check gives the account-changed reason, even
// when only the lifetime or the form of the web session is wrong. A body that does not parse as a
// web session is reported as malformed instead.
TEST_F(SessionWatchdogTest, AFailedRenewalEndsTheSessionWithItsReason) {
    struct Case {
        const char* name;
        json answer;
        std::string_view reason;
        bool cookie_refused = false;
    };
    const Case cases[] = {
        {"closed without an answer", dropped(), kUnreachable},
        {"rejected", answer(401, json::object()), kRejected},
        {"not a web session", answer(200, {{"user_id", "user-1"}}), kMalformed},
        {"another account", answer(200, web_session_json("user-2", kRenewedWeb)), kAccountChanged},
        {"no lifetime", answer(200, web_session_json("user-1", kRenewedWeb, 0)), kAccountChanged},
        {"thirty-one seconds", answer(200, web_session_json("user-1", kRenewedWeb, 31)), kAccountChanged},
        {"42 characters", answer(200, web_session_json("user-1", std::string(42, 'V'))), kAccountChanged},
        {"44 characters", answer(200, web_session_json("user-1", std::string(44, 'V'))), kAccountChanged},
        {"a plus sign", answer(200, web_session_json("user-1", std::string(42, 'V') + "+")), kAccountChanged},
        {"the cookie refused", answer(200, web_session_json("user-1", kRenewedWeb)), kCookieNotSet, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        route("/desktop/session", test.answer);
        sign_in_afresh();
        // Set after the sign-in, so the refusal hits the round's own install.
        if (test.cookie_refused) cabinet->fail("set_cookie");
        // Ending the session starts a new generation, so the value has to be taken before the
        // round for the notice check.
        const std::uint64_t generation = current_generation(*auth);
        round();

        expect_ended(test.reason, generation);
        // There is no second attempt: the failed request is followed directly by the revocation of
        // the live tokens.
        EXPECT_EQ(request_paths(), (std::vector<std::string>{"/desktop/session", "/desktop/revoke"}));
        EXPECT_EQ(revokes(), (std::vector<std::string>{revoke_of(kLiveRefresh, kLiveAccess)}));
        EXPECT_EQ(cabinet_cookie(), std::nullopt);
    }
}

// Once an answer parses as tokens, the server has issued a new pair. When that pair is then turned
// down, not stored or left without its cookie, it is revoked along with the live one; the first
// three cases have no such pair.
TEST_F(SessionWatchdogTest, AFailedRefreshEndsTheSessionAndRevokesTheAnsweredTokensUnlessTheyNeverArrived) {
    struct Case {
        const char* name;
        json answer;
        std::string_view reason;
        bool answered_revoked;
        const char* failing_store_operation = nullptr;
        bool cookie_refused = false;
    };
    const json good = answer(200, refreshed_tokens());
    const Case cases[] = {
        {"closed without an answer", dropped(), kUnreachable, false},
        {"rejected", answer(401, json::object()), kRejected, false},
        {"not tokens", answer(200, {{"user_id", "user-1"}}), kMalformed, false},
        {"another account", answer(200, refreshed_tokens("user-2")), kAccountChanged, true},
        {"tokens out of bounds", answer(200, refreshed_tokens("user-1", 301)), kInvalidTokens, true},
        {"not stored", good, kNotStored, true, "set"},
        {"the cookie refused", good, kCookieNotSet, true, nullptr, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        route("/desktop/refresh", test.answer);
        sign_in_afresh(30);
        if (test.failing_store_operation) app->credential_store().fail(test.failing_store_operation);
        if (test.cookie_refused) cabinet->fail("set_cookie");
        const std::uint64_t generation = current_generation(*auth);
        round();
        // The store works again before the checks, so the failure stays confined to the round.
        if (test.failing_store_operation) app->credential_store().succeed(test.failing_store_operation);

        expect_ended(test.reason, generation);
        // The order matters: the refresh revokes its answered pair first, and the live pair
        // follows when the sign-out runs.
        std::vector<std::string> expected;
        if (test.answered_revoked) expected.push_back(revoke_of(kRefreshedRefresh, kRefreshedAccess));
        expected.push_back(revoke_of(kLiveRefresh, kLiveAccess));
        EXPECT_EQ(revokes(), expected);
        EXPECT_EQ(request_paths().front(), "/desktop/refresh");
    }
}

// The round looks for the cabinet before it sends anything, so the revocation is the only request.
// The notice is followed through to delivery here, with its title and body, while other cases look
// at its key.
TEST_F(SessionWatchdogTest, ADestroyedCabinetEndsTheSessionWithinOneRoundAndRequestsTheNotice) {
    sign_in();
    ASSERT_TRUE(cabinet->destroy());
    round();

    expect_ended(kNoCabinetAtCheck, 0);
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/desktop/revoke"}));
    const std::vector<NotificationRequest> shown = app->notifications().delivered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, kNotificationTitle);
    EXPECT_EQ(shown[0].body, kSessionLostBody);
}

// Seven operations beforehand move the generation to 7. The round runs under 7 and ending the
// session moves it to 8, so a key built after the end would read 8 and fail.
TEST_F(SessionWatchdogTest, TheNoticeNamesTheRoundsGenerationNotTheOneAfterTheSessionEnd) {
    for (int earlier = 0; earlier < 7; ++earlier) (void)new_generation(*auth);
    sign_in();
    route("/desktop/session", answer(401, json::object()));
    round();

    EXPECT_EQ(notice_keys(), (std::vector<std::string>{"session-lost:7"}));
    EXPECT_EQ(current_generation(*auth), 8u);
}

// A renewal that loses its window changes nothing else, so its round ends quietly with the session
// still signed in. The next round finds no cabinet and ends it.
TEST_F(SessionWatchdogTest, ACabinetThatGoesDuringARenewalEndsTheSessionOnlyInTheNextRound) {
    for (const std::string_view goes_at : kCabinetGoesAt) {
        SCOPED_TRACE(goes_at);
        sign_in_afresh();
        round_as_the_cabinet_goes("/desktop/session", answer(200, web_session_json(kUser, kRenewedWeb)), goes_at);

        EXPECT_EQ(status().phase, "signed_in");
        EXPECT_TRUE(notice_keys().empty());
        EXPECT_TRUE(revokes().empty());

        const std::uint64_t generation = current_generation(*auth);
        round();
        expect_ended(kNoCabinetAtCheck, generation);
    }
}

// Unlike a renewal, a refresh ends the session in the same round when the cabinet is gone, and
// with the message of its own.
TEST_F(SessionWatchdogTest, ACabinetThatGoesDuringARefreshEndsTheSessionRevokingOnlyTheTokensItStored) {
    for (const std::string_view goes_at : kCabinetGoesAt) {
        SCOPED_TRACE(goes_at);
        sign_in_afresh(30);
        const std::uint64_t generation = current_generation(*auth);
        round_as_the_cabinet_goes("/desktop/refresh", answer(200, refreshed_tokens()), goes_at);

        expect_ended(kNoCabinetForTokens, generation);
        std::vector<std::string> expected;
        if (goes_at != kDuringTheRequest) expected.push_back(revoke_of(kRefreshedRefresh, kRefreshedAccess));
        expected.push_back(revoke_of(kLiveRefresh, kLiveAccess));
        EXPECT_EQ(revokes(), expected);
    }
}

// The sign-out makes the round's generation stale, so the late answer must neither change the
// status the sign-out left nor request a notice. In the refresh case the sign-out's revocation
// comes first: it gets the operation lock while the request is still out, which would be
// impossible if the round held that lock while waiting.
TEST_F(SessionWatchdogTest, ASignOutDuringTheRequestVoidsTheRoundWithoutANotice) {
    struct Case {
        const char* name;
        std::uint64_t expires_in;
        const char* path;
        json delayed_answer;
        std::vector<std::string> revokes;  // the sign-out's, then the stale refresh's
    };
    const Case cases[] = {
        {"renewal", 300, "/desktop/session", answer(200, web_session_json(kUser, kRenewedWeb)),
         {revoke_of(kLiveRefresh, kLiveAccess)}},
        {"refresh", 30, "/desktop/refresh", answer(200, refreshed_tokens()),
         {revoke_of(kLiveRefresh, kLiveAccess), revoke_of(kRefreshedRefresh, kRefreshedAccess)}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        route(test.path, delayed(test.delayed_answer, 0.3));
        sign_in_afresh(test.expires_in);
        while_request_pending(test.path, [&] { round(); }, [&] { EXPECT_TRUE(logout(*auth, app)); });

        EXPECT_EQ(status(), AuthStatus::signed_out(std::string(kSignedOut)));
        EXPECT_EQ(live_access_token(), std::nullopt);
        EXPECT_EQ(stored_secret(), std::nullopt);
        EXPECT_TRUE(notice_keys().empty());
        EXPECT_EQ(cabinet_cookie(), std::nullopt);
        EXPECT_EQ(revokes(), test.revokes);
        // Drops the delay again, so later requests to this path are answered at once.
        route(test.path, test.delayed_answer);
    }
}

// The hook starts a newer operation from within the save itself, the point after which the refresh
// must find itself stale. The live pair is not revoked and the session is not ended, because the
// newer operation now decides about both.
TEST_F(SessionWatchdogTest, ANewerOperationWhileTheRefreshedTokensAreSavedVoidsTheRestOfTheRefresh) {
    sign_in(30);
    app->credential_store().set_on_call([&](const std::string& entry) {
        // The blank after the name keeps the match to the store's "set" operation itself.
        if (entry.starts_with("set ")) (void)new_generation(*auth);
    });
    round();

    // The new record is saved already; nothing else of the refresh is applied.
    EXPECT_EQ(stored_refresh_token(), kRefreshedRefresh);
    EXPECT_EQ(live_access_token(), kLiveAccess);
    EXPECT_EQ(cabinet_cookie(), std::nullopt);
    EXPECT_EQ(revokes(), (std::vector<std::string>{revoke_of(kRefreshedRefresh, kRefreshedAccess)}));
    EXPECT_EQ(status(), (AuthStatus{"signed_in", "signed in", std::string(kUser)}));
    EXPECT_TRUE(notice_keys().empty());
}

// Calls the two steps directly, first under the current generation and then under the same number
// once it is outdated. The second call must not even ask for the visibility.
TEST_F(SessionWatchdogTest, TheCabinetStepsOfAGapLeaveTheCabinetAloneOnceTheRoundIsStale) {
    struct Case {
        const char* name;
        std::function<void(std::uint64_t generation)> step;
        std::vector<std::string> current;  // the cabinet's operations while the round is current
    };
    const Case cases[] = {
        {"hiding for the check", [&](std::uint64_t generation) { (void)hide_cabinet_for_check(*auth, app, generation); },
         {"is_visible", "hide"}},
        {"showing after the check", [&](std::uint64_t generation) { show_cabinet_after_check(*auth, app, generation); },
         {"show"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        sign_in_afresh();
        const std::uint64_t generation = current_generation(*auth);
        test.step(generation);
        EXPECT_EQ(cabinet->record(), test.current);
        // Without this the second check would still see the operations of the first call.
        cabinet->clear_record();

        (void)new_generation(*auth);
        test.step(generation);
        EXPECT_TRUE(cabinet->record().empty());
    }
}

// The limit of 16 s works in both directions and 15 s does not reach it. After a gap the cabinet
// is hidden even when it already is or when its visibility is unknown, but it is shown again only
// if it was known to be visible.
TEST_F(SessionWatchdogTest, AWallClockGapHidesAVisibleCabinetUntilTheRoundsCheckHasPassed) {
    struct Case {
        const char* name;
        std::int64_t gap;
        bool visible;
        bool visibility_unknown;
        std::vector<std::string> expected;  // the cabinet's operations, by name
        bool visible_after;
    };
    const std::vector<std::string> checked = {"set_cookie", "all_cookies", "cookies_for"};
    const std::vector<std::string> hidden_and_shown = {"is_visible", "hide", "set_cookie", "all_cookies", "cookies_for",
                                                       "show"};
    const std::vector<std::string> hidden = {"is_visible", "hide", "set_cookie", "all_cookies", "cookies_for"};
    const Case cases[] = {
        {"16 s forward", 16, true, false, hidden_and_shown, true},
        {"16 s back", -16, true, false, hidden_and_shown, true},
        {"an hour forward", 3600, true, false, hidden_and_shown, true},
        {"15 s forward", 15, true, false, checked, true},
        {"15 s back", -15, true, false, checked, true},
        {"16 s with the cabinet hidden", 16, false, false, hidden, false},
        {"16 s with the visibility unknown", 16, true, true, hidden, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        sign_in_afresh();
        cabinet->set_visible(test.visible);
        if (test.visibility_unknown) cabinet->fail("is_visible");
        round(test.gap);

        std::vector<std::string> operations;
        // Cuts an entry at its first blank; for an entry without one, find returns npos and the
        // whole text is kept.
        for (const std::string& entry : cabinet->record()) operations.push_back(entry.substr(0, entry.find(' ')));
        EXPECT_EQ(operations, test.expected);
        EXPECT_EQ(cabinet->state().visible, test.visible_after);
        EXPECT_EQ(cabinet_cookie(), kRenewedWeb);
        EXPECT_EQ(status().phase, "signed_in");
    }
}

// The first "hide" belongs to the gap and the second to the closing of the cabinet. There must be
// no "show" between them, or a cabinet with a rejected session would appear for a moment.
TEST_F(SessionWatchdogTest, AfterAGapACabinetWhoseCheckFailsIsClosedNotShown) {
    sign_in();
    route("/desktop/session", answer(401, json::object()));
    round(20);

    expect_ended(kRejected, 0);
    EXPECT_EQ(cabinet->record(),
              (std::vector<std::string>{"is_visible", "hide", "hide", "clear_browsing_data", "destroy"}));
}

// The hook stops the thread in its first pause, which shows both that the loop runs on another
// thread and that nothing is sent before that pause.
TEST_F(SessionWatchdogTest, TheThreadHoldsItsReferencesAndStartsWithAPause) {
    sign_in();
    std::promise<std::thread::id> first_pause;
    clock.set_on_sleep([&](std::chrono::milliseconds slept) {
        if (slept != kWatchdogPause) return;
        // The value is set before the throw because nothing after the throw runs. A promise takes
        // a value only once, which holds here since the thread does not reach a second pause.
        first_pause.set_value(std::this_thread::get_id());
        throw LoopStopped();
    });
    // Counted before the thread starts, as the level to which both counts must return.
    const long auth_references = auth.use_count();
    const long app_references = app.use_count();

    spawn_session_watchdog(auth, app);
    std::future<std::thread::id> paused = first_pause.get_future();
    ASSERT_EQ(paused.wait_for(10s), std::future_status::ready);
    EXPECT_NE(paused.get(), std::this_thread::get_id());

    // Stopped in its first pause: the thread lets go of both and sent nothing.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The thread releases its references some time after the promise is set, so the counts are
    // polled. The deadline uses real time, since the test clock does not move by itself.
    while ((auth.use_count() != auth_references || app.use_count() != app_references) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(auth.use_count(), auth_references);
    EXPECT_EQ(app.use_count(), app_references);
    EXPECT_TRUE(stub.requests().empty());
    clock.set_on_sleep({});
}

}  // namespace
}  // namespace morv::testing
