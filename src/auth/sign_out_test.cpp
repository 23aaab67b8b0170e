/*
 * Checks signing out against a fake application and a local HTTPS stub that plays the account
 * service. Each test prepares a live session, a stored record or both, calls logout() or a
 * neighbouring function, then compares the status, the cabinet window, the marker, the store's
 * record and the requests the stub received. The stub is shared by the whole suite and reset
 * before each test, while the folder, application and Auth are new. Tests about ordering hold the
 * operation lock themselves and watch the attempt counter to know how far a waiting logout() has
 * come.
 */
#include "auth/sign_out.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/sign_out_test_support.h"
#include "auth/stored_session.h"
#include "https_stub.h"
#include "shell/testing/fake_app.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeApp;
using testing::FakeWindow;
using testing::make_signed_in;
using testing::make_test_auth;
using testing::TempFolder;
using testing::test_session;

constexpr std::string_view kSignedOut = "Вы вышли. Локальный кабинет закрыт.";
constexpr std::string_view kStoreUnavailable = "Системное хранилище недоступно.";
constexpr std::string_view kNotDeleted = "Не удалось удалить запись из системного хранилища.";
constexpr std::string_view kFolderUnavailable = "Хранилище недоступно.";
constexpr std::string_view kMarkerNotWritten = "Не удалось заблокировать восстановление сессии.";
// The fake store notes each deletion attempt as operation, service and account; the tests count
// this exact text.
constexpr std::string_view kDeleteRecord = "delete com.morv.desktop.auth/https-preview-refresh-v1";

// These match what test_session() builds from the letters A and R. The stored token uses S, so a
// request body shows which of the two sources its token came from.
const std::string kLiveAccess(43, 'A');
const std::string kLiveRefresh(43, 'R');
const std::string kStoredRefresh(43, 'S');

// Fields in `extra` replace the defaults and the others stay: {"status": 500} turns the 200 into a
// 500 but keeps the JSON header and the body "{}".
json revoke_answer(json extra = json::object()) {
    json answer = {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", "{}"}};
    answer.update(extra);
    return {{"routes", {{"/desktop/revoke", answer}}}};
}

// Built by hand, not through store_session(), so that a test can place a record without touching
// the marker. `expires` is a number; a string there makes the record unreadable, as a later test
// shows.
std::string stored_record(const std::string& origin) {
    return json{{"origin", origin},
                {"user_id", "user-1"},
                {"refresh_token", kStoredRefresh},
                {"expires", 1'800'000'000}}
        .dump();
}

// Polls every 5 ms for about 5 seconds. The condition is tried before the deadline is looked at,
// so one that already holds returns true without sleeping.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t count_of(const std::vector<std::string>& record, std::string_view entry) {
    return static_cast<std::size_t>(std::count(record.begin(), record.end(), entry));
}

// Where the marker goes, and whether it can be written there.
enum class MarkerPlace { writable, folder_uncreatable, path_is_folder };

// Prepares the obstacle as well as naming the path, so it must run before the sign-out that is to
// meet it.
fs::path marker_at(const fs::path& folder, MarkerPlace place) {
    switch (place) {
        case MarkerPlace::writable: return folder / "data" / "signed-out";
        case MarkerPlace::folder_uncreatable: {
            fs::create_directories(folder);
            // The temporary stream closes at the end of the statement, leaving a plain file where
            // a parent folder is needed; creating folders below it then fails.
            std::ofstream(folder / "blocker") << "a file, not a folder";
            return folder / "blocker" / "signed-out";
        }
        case MarkerPlace::path_is_folder:
            // The parent folder exists here, so creating folders succeeds and the failure comes
            // later, when the marker itself is opened for writing.
            fs::create_directories(folder / "data" / "signed-out");
            return folder / "data" / "signed-out";
    }
    return {};
}

// Gives each test a signed-out Auth, a fake application with an open cabinet and a marker path
// whose folder does not exist yet.
class SignOutTest : public ::testing::Test {
protected:
    // One stub serves all tests of the suite. GoogleTest runs this before it constructs the first
    // fixture, whose auth_ initializer already asks the stub for its origin.
    static void SetUpTestSuite() { stub_ = new HttpsStub(revoke_answer()); }
    static void TearDownTestSuite() {
        delete stub_;
        stub_ = nullptr;
    }
    void SetUp() override {
        // Undoes what the previous test left behind, such as a delayed or failing answer, and
        // forgets its requests so that counts start at zero.
        stub().set_script(revoke_answer());
        stub().clear_requests();
    }

    static HttpsStub& stub() { return *stub_; }
    static std::vector<StubRequest> revokes() { return stub().requests_to("/desktop/revoke"); }

    std::shared_ptr<Auth> auth_at(fs::path marker) {
        return make_test_auth(std::move(marker), stub().origin(), stub().trust_anchor().string());
    }
    void put_stored(FakeApp& app, const std::string& secret) {
        app.credential_store().put(kCredentialService, kCredentialAccount, secret);
    }
    std::optional<std::string> stored_secret() const {
        return app_->credential_store().secret(kCredentialService, kCredentialAccount);
    }

    // Signed out with the sign-out's message, no session left, the cabinet closed.
    static void expect_signed_out(Auth& auth, const FakeWindow& cabinet) {
        EXPECT_EQ(auth_status_snapshot(auth), AuthStatus::signed_out(std::string(kSignedOut)));
        EXPECT_FALSE(auth.inner.lock()->session.has_value());
        EXPECT_TRUE(cabinet.destroyed());
        // Comparing the whole record pins the order and shows that no step ran twice: browsing
        // data is cleared while the window still exists.
        EXPECT_EQ(cabinet.record(), (std::vector<std::string>{"hide", "clear_browsing_data", "destroy"}));
    }

    // The order of these members matters: cabinet_ is made from app_, and auth_ takes its marker
    // path from folder_.
    TempFolder folder_;
    std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
    std::shared_ptr<FakeWindow> cabinet_ = app_->add_window("cabinet");
    std::shared_ptr<Auth> auth_ = auth_at(folder_.path() / "data" / "signed-out");

private:
    static HttpsStub* stub_;
};

HttpsStub* SignOutTest::stub_ = nullptr;

TEST_F(SignOutTest, WithNoSessionAndNoCredentialNothingIsSent) {
    const Status result = logout(*auth_, app_);
    EXPECT_TRUE(result) << result.message();
    expect_signed_out(*auth_, *cabinet_);
    EXPECT_TRUE(marker_exists(*auth_));
    EXPECT_EQ(count_of(app_->credential_store().record(), kDeleteRecord), 1u);
    EXPECT_TRUE(stub().requests().empty());
    // The counter starts at 0 and logout() moves it on by one, even when there is nothing to sign
    // out of.
    EXPECT_EQ(auth_->attempt.load(), 1u);
}

TEST_F(SignOutTest, ALiveSessionIsRevokedWithItsAccessTokenAsBearer) {
    make_signed_in(*auth_, test_session("user-1", 'A', 'R'));
    // The record holds the S token and the live session the R token. The single request below must
    // carry R, so the live session wins and the stored token is not sent as well.
    put_stored(*app_, stored_record(stub().origin()));

    ASSERT_TRUE(logout(*auth_, app_));
    expect_signed_out(*auth_, *cabinet_);
    // The value set by make_signed_in() is still there: signing out drops the session but leaves
    // this field alone.
    EXPECT_EQ(auth_->inner.lock()->access_expires_at, 1'700'000'300u);
    EXPECT_EQ(stored_secret(), std::nullopt);
    const auto requests = revokes();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kLiveAccess);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"refresh_token":")" + kLiveRefresh + R"("})");
}

TEST_F(SignOutTest, AfterARestartTheStoredTokenIsRevokedWithoutBearerOnceTheCredentialIsGone) {
    put_stored(*app_, stored_record(stub().origin()));
    // Holding the answer back for a second gives the test time to look at the state while logout()
    // is still waiting for it.
    stub().set_script(revoke_answer({{"delay_before_status", 1.0}}));

    auto signing_out = std::async(std::launch::async, [&] { return logout(*auth_, app_); });
    // An assertion that fails here leaves the test early; the future's destructor then waits for
    // the sign-out, which still uses this test's objects.
    ASSERT_TRUE(eventually([] { return !revokes().empty(); }));
    // The request is on its way: the credential is deleted and the status set already.
    EXPECT_EQ(stored_secret(), std::nullopt);
    EXPECT_EQ(auth_status_snapshot(*auth_).message, kSignedOut);
    EXPECT_TRUE(signing_out.get());

    const auto requests = revokes();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[0].json_body(), (json{{"refresh_token", kStoredRefresh}}));
}

// Revoking is a courtesy to the service: however the request ends, the local sign-out must be
// complete and the answer a success.
TEST_F(SignOutTest, AnUnreachableOrFailingServiceStillSignsOut) {
    // Bound but not listening: connections to it are refused.
    const int refusing = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(refusing, 0);
    // Zero initialization leaves the port at 0, which lets the system pick a free one;
    // getsockname() then tells which. The socket stays open through the loop so that no other
    // program can take the port and answer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string refused_origin = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    struct Case {
        const char* name;
        std::optional<json> answer;  // none: the connection is refused
    };
    const Case cases[] = {
        {"connection refused", std::nullopt},
        {"closed without an answer", json{{"drop_before_status", true}}},
        {"rejected", json{{"status", 500}}},
        {"not JSON", json{{"body", "revoked"}}},
        {"no answer within the time-out", json{{"delay_before_status", 8.0}}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        auto app = std::make_shared<FakeApp>();
        auto cabinet = app->add_window("cabinet");
        // A folder named after the case gives each Auth a marker path of its own, with no marker
        // left by the case before.
        const fs::path marker = folder_.path() / test_case.name / "signed-out";
        // The refused case needs no trust anchor, since its connection ends before any certificate
        // is exchanged.
        auto auth = test_case.answer ? auth_at(marker) : make_test_auth(marker, refused_origin);
        if (test_case.answer) stub().set_script(revoke_answer(*test_case.answer));
        make_signed_in(*auth, test_session("user-1", 'A', 'R'));

        const auto started = std::chrono::steady_clock::now();
        const Status result = logout(*auth, app);
        // The last case answers only after 8 seconds, so staying under 7.5 proves that logout()
        // gave up by itself and did not wait for the answer.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(7'500));
        EXPECT_TRUE(result) << result.message();
        expect_signed_out(*auth, *cabinet);
    }
    ::close(refusing);
}

// Each case breaks the marker, the store or both. The table then fixes the message returned and
// the number of revoke requests, while the local sign-out is expected in full every time.
TEST_F(SignOutTest, TheAnswerNamesAtMostOneFailureAndEveryStepRuns) {
    struct Case {
        const char* name;
        MarkerPlace marker;
        std::string_view store_failure;  // a switch of the fake store, or empty
        bool live_session;
        std::string_view answer;  // empty: success
        std::size_t revokes;
    };
    // The request count depends on whether a token could be had. A store that does not open or
    // read yields none, so 0, unless a live session supplies it, so 1. A failing deletion still
    // gives 1, because the record was read beforehand. With two failures the marker's message is
    // the one returned.
    const Case cases[] = {
        {"nothing fails", MarkerPlace::writable, "", false, "", 1},
        {"store unavailable", MarkerPlace::writable, "open", false, kStoreUnavailable, 0},
        {"store unavailable, live session", MarkerPlace::writable, "open", true, kStoreUnavailable, 1},
        {"secret unreadable", MarkerPlace::writable, "get", false, "", 0},
        {"deletion fails", MarkerPlace::writable, "delete", false, kNotDeleted, 1},
        {"marker folder uncreatable", MarkerPlace::folder_uncreatable, "", false, kFolderUnavailable, 1},
        {"marker unwritable", MarkerPlace::path_is_folder, "", false, kMarkerNotWritten, 1},
        {"marker folder and deletion", MarkerPlace::folder_uncreatable, "delete", false, kFolderUnavailable, 1},
        {"marker and store", MarkerPlace::path_is_folder, "open", false, kMarkerNotWritten, 0},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        stub().clear_requests();
        auto app = std::make_shared<FakeApp>();
        auto cabinet = app->add_window("cabinet");
        // Evaluating marker_at() here puts the obstacle in place before logout() runs.
        auto auth = auth_at(marker_at(folder_.path() / test_case.name, test_case.marker));
        put_stored(*app, stored_record(stub().origin()));
        if (!test_case.store_failure.empty()) app->credential_store().fail(test_case.store_failure);
        if (test_case.live_session) make_signed_in(*auth, test_session("user-1", 'A', 'R'));

        const Status result = logout(*auth, app);
        if (test_case.answer.empty()) {
            EXPECT_TRUE(result) << result.message();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.message(), test_case.answer);
        }
        expect_signed_out(*auth, *cabinet);
        const bool store_opens = test_case.store_failure != "open";
        // A deletion that fails is still noted as an attempt, so the count is 1 whenever the store
        // opens, also in the cases where the marker could not be written.
        EXPECT_EQ(count_of(app->credential_store().record(), kDeleteRecord), store_opens ? 1u : 0u);
        const auto requests = revokes();
        ASSERT_EQ(requests.size(), test_case.revokes);
        for (const auto& request : requests) {
            // Only a live session has an access token to send; a token from the stored record goes
            // without a bearer.
            EXPECT_EQ(request.header("Authorization").has_value(), test_case.live_session);
        }
    }
}

TEST_F(SignOutTest, AStoredSecretThatIsNoRecordIsDeletedAndNotRevoked) {
    // One text that is not JSON, one JSON value that is not an object, and one object whose
    // `expires` is a string instead of a number.
    const char* secrets[] = {"not json", R"(["o","u","r"])",
                             R"({"origin":"o","user_id":"u","refresh_token":"r","expires":"5"})"};
    for (const char* secret : secrets) {
        SCOPED_TRACE(secret);
        put_stored(*app_, secret);
        const Status result = logout(*auth_, app_);
        EXPECT_TRUE(result) << result.message();
        EXPECT_EQ(stored_secret(), std::nullopt);
    }
    // Checked once after the loop, so it covers all three sign-outs.
    EXPECT_TRUE(revokes().empty());
}

TEST_F(SignOutTest, LogoutSupersedesAndClosesTheCabinetBeforeItWaitsForTheLock) {
    make_signed_in(*auth_, test_session("user-1", 'A', 'R'));
    put_stored(*app_, stored_record(stub().origin()));
    const AuthStatus signed_in = auth_status_snapshot(*auth_);

    std::future<Status> signing_out;  // declared first: a failed assertion lets go of the lock before waiting
    std::optional<BreakableMutex::Guard> held;
    // The test plays an operation in progress, so logout() can get as far as the lock and no
    // further.
    held.emplace(auth_->gate.operation.lock());
    signing_out = std::async(std::launch::async, [&] { return logout(*auth_, app_); });
    // Both effects are visible while the lock is held here, which shows that they come before the
    // wait.
    ASSERT_TRUE(eventually([&] { return auth_->attempt.load() == 1 && cabinet_->destroyed(); }));
    // A zero wait only asks whether the call has finished; the time-out shows that it is still
    // blocked.
    EXPECT_EQ(signing_out.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Moves the counter past the value logout() took, so once it gets the lock it finds itself
    // superseded and returns success without calling sign_out().
    new_generation(*auth_);  // a newer operation begins while the sign-out waits
    held.reset();
    EXPECT_TRUE(signing_out.get());
    // Session, status, record and marker are untouched. Only the cabinet stays closed, because
    // that happened before the wait.
    EXPECT_EQ(auth_status_snapshot(*auth_), signed_in);
    EXPECT_TRUE(auth_->inner.lock()->session.has_value());
    EXPECT_TRUE(stored_secret().has_value());
    EXPECT_FALSE(marker_exists(*auth_));
    EXPECT_TRUE(revokes().empty());
}

TEST_F(SignOutTest, OfTwoSignOutsInQuickSuccessionOnlyTheSecondSignsOut) {
    put_stored(*app_, stored_record(stub().origin()));

    std::future<Status> first;  // declared first: a failed assertion lets go of the lock before waiting
    std::future<Status> second;
    std::optional<BreakableMutex::Guard> held;
    held.emplace(auth_->gate.operation.lock());
    first = std::async(std::launch::async, [&] { return logout(*auth_, app_); });
    // Waiting for 1 before starting the second call settles which is the older: the first holds
    // number 1, the second 2. Whichever gets the lock first, only the second still finds its
    // number current.
    ASSERT_TRUE(eventually([&] { return auth_->attempt.load() == 1; }));
    second = std::async(std::launch::async, [&] { return logout(*auth_, app_); });
    ASSERT_TRUE(eventually([&] { return auth_->attempt.load() == 2; }));
    held.reset();

    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    expect_signed_out(*auth_, *cabinet_);
    // One deletion and one request, although two calls returned success: the superseded one did
    // nothing under the lock.
    EXPECT_EQ(count_of(app_->credential_store().record(), kDeleteRecord), 1u);
    EXPECT_EQ(revokes().size(), 1u);
}

TEST_F(SignOutTest, SignOutUnderTheCallersLockLeavesTheCounterAlone) {
    make_signed_in(*auth_, test_session("user-1", 'A', 'R'));
    {
        // The guard outlives the call, as sign_out() requires; it takes no lock of its own and
        // starts no new generation, so the counter stays at 0.
        const auto held = auth_->gate.operation.lock();
        EXPECT_TRUE(sign_out(*auth_, app_, held));
    }
    EXPECT_EQ(auth_->attempt.load(), 0u);
    expect_signed_out(*auth_, *cabinet_);
    EXPECT_TRUE(marker_exists(*auth_));
    EXPECT_EQ(revokes().size(), 1u);
}

TEST_F(SignOutTest, TheMenuThreadSignsOutAndLetsGoOfItsReferences) {
    make_signed_in(*auth_, test_session("user-1", 'A', 'R'));
    // The thread receives its own copies of both references. After join() they must be gone, which
    // leaves the fixture's members as the sole owners and both counts at 1.
    std::thread(auth_worker_thread, auth_, AppRef(app_)).join();
    expect_signed_out(*auth_, *cabinet_);
    EXPECT_EQ(auth_.use_count(), 1);
    EXPECT_EQ(app_.use_count(), 1);
}

TEST_F(SignOutTest, RevokeSessionSendsTheRefreshTokenWithTheAccessTokenAsBearer) {
    // No live session is set on the Auth, so B and C can only have come from the tokens passed in.
    revoke_session(*auth_, test_session("user-2", 'B', 'C'));
    const auto requests = revokes();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + std::string(43, 'B'));
    EXPECT_EQ(requests[0].json_body(), (json{{"refresh_token", std::string(43, 'C')}}));
}

}  // namespace
}  // namespace morv
