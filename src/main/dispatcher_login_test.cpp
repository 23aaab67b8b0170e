// The sign-in commands `native_login` and `native_resume` through the dispatcher,
// on the shell double with a local account service and a stand-in browser.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "auth/auth.h"
#include "auth/login_test_support.h"
#include "auth/sign_out_test_support.h"
#include "main/dispatcher.h"
#include "shell/testing/answer_probe.h"
#include "https_stub.h"

namespace morv::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLocalPage = "morvapp://localhost/index.html";

// Sets up a local account service, an empty folder, a fake application with its control window and
// a browser double. Members are built in the order of declaration and destroyed in reverse, so the
// service and the folder exist before Auth is made from them and outlive everything that uses
// them.
class LoginCommandsTest : public ::testing::Test {
protected:
    LoginCommandsTest() {
        auth = make_test_auth(folder.path() / "signed-out", stub.origin(), stub.trust_anchor().string());
        // The commands look Auth up in the application's states. The tests keep the same object in
        // `auth` and can inspect it directly.
        app->states().add(auth);
    }

    // A null window stands for the control window on the local page, the caller that the commands
    // accept.
    CommandCall call(const std::string& name, std::shared_ptr<CallAnswer> answer, WindowRef window = nullptr) {
        return CommandCall{name, nlohmann::json::object(), window ? window : control, app, std::move(answer)};
    }
    DispatchedCall dispatch(const std::string& name, WindowRef window = nullptr) {
        return dispatch_and_wait(dispatch_command, call(name, nullptr, window), 30s);
    }

    HttpsStub stub{account_service_script()};
    TempFolder folder;
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::shared_ptr<FakeWindow> control = app->add_window("control", true, kLocalPage);
    TestBrowser browser{*app};
    std::shared_ptr<Auth> auth;
};

// The two fatal checks come first because the outcome is then read through the optional. They end
// only this helper, so the calling test goes on after a failure.
void expect_answer(const DispatchedCall& call, const nlohmann::json& value, bool resolved) {
    ASSERT_TRUE(call.handled);
    ASSERT_TRUE(call.outcome);
    EXPECT_EQ(call.outcome->resolved, resolved);
    EXPECT_EQ(call.outcome->value, value);
}

// The answer to native_login comes once the sign-in is complete, so an auth_status sent straight
// after it already reports the user.
TEST_F(LoginCommandsTest, NativeLoginAnswersNullOnceSignedInAndTheStatusPollSeesIt) {
    expect_answer(dispatch("native_login"), nullptr, true);
    const DispatchedCall status = dispatch("auth_status");
    expect_answer(status,
                  {{"phase", "signed_in"},
                   {"user_id", "user-1"},
                   {"message", "Вход подтверждён. Данные кабинета находятся в отдельном временном WebView."}},
                  true);
    EXPECT_TRUE(app->fake_window("cabinet")->state().visible);
}

TEST_F(LoginCommandsTest, TwoSignInsInQuickSuccessionEachGetTheirOwnAnswer) {
    std::promise<void> first_opened;
    int opens = 0;
    browser.set_on_open([&](const AuthorizeRequest&) {
        // False for the first opening leaves that sign-in waiting for the browser; true for the
        // second lets it finish.
        if (++opens > 1) return true;
        first_opened.set_value();
        return false;
    });
    AnswerProbe first;
    ASSERT_TRUE(dispatch_command(call("native_login", first.answer())));
    // The second sign-in may start only once the first has reached the browser, or the test would
    // not show that a waiting attempt is ended.
    ASSERT_EQ(first_opened.get_future().wait_for(10s), std::future_status::ready);

    // The second sign-in ends the first one's wait: the first is answered long
    // before its own two-minute time-out.
    AnswerProbe second;
    ASSERT_TRUE(dispatch_command(call("native_login", second.answer())));
    const auto first_answer = first.wait_for_answer(10s);
    ASSERT_TRUE(first_answer);
    EXPECT_FALSE(first_answer->resolved);
    EXPECT_EQ(first_answer->value, "Вход отменён или время ожидания истекло.");

    const auto second_answer = second.wait_for_answer(10s);
    ASSERT_TRUE(second_answer);
    EXPECT_TRUE(second_answer->resolved) << second_answer->value;
    // The attempt that was ended must not overwrite the later result: the phase stays signed_in,
    // there is no marker file and the credential is stored.
    EXPECT_EQ(auth_status_snapshot(*auth).phase, "signed_in");
    EXPECT_FALSE(std::filesystem::exists(auth->marker_path));
    EXPECT_TRUE(app->credential_store().secret("com.morv.desktop.auth", "https-preview-refresh-v1"));
}

// Signing out also blocks the way back through the stored session. The refusal appears twice, as
// the answer and as the message of the signed-out status.
TEST_F(LoginCommandsTest, NativeResumeRightAfterNativeLogoutIsRefused) {
    expect_answer(dispatch("native_login"), nullptr, true);
    expect_answer(dispatch("native_logout"), nullptr, true);
    expect_answer(dispatch("native_resume"), "Восстановление отключено после выхода. Выполните новый вход.", false);
    EXPECT_EQ(auth_status_snapshot(*auth),
              AuthStatus::signed_out("Восстановление отключено после выхода. Выполните новый вход."));
}

TEST_F(LoginCommandsTest, NativeResumeSignsInAgainFromTheStoredSession) {
    expect_answer(dispatch("native_login"), nullptr, true);
    expect_answer(dispatch("native_resume"), nullptr, true);
    // One refresh request after both commands: resuming goes through the stored session.
    EXPECT_EQ(stub.requests_to("/desktop/refresh").size(), 1u);
    EXPECT_EQ(auth_status_snapshot(*auth).phase, "signed_in");
}

TEST_F(LoginCommandsTest, AFailedJobIsAnsweredWithTheSignInTaskFailureText) {
    try {
        // The exception leaves the block while `held` still owns the lock, which breaks it. Both
        // commands then fail at that lock and return no status, so the runner answers with its own
        // text.
        const auto held = auth->gate.operation.lock();
        throw std::runtime_error("the holder failed");
    } catch (const std::runtime_error&) {
    }
    for (const char* name : {"native_login", "native_resume"}) {
        SCOPED_TRACE(name);
        expect_answer(dispatch(name), "Вход недоступен.", false);
    }
}

// The cabinet shows the local page but has another label, so the address alone is not enough. An
// attempt counter still at 0 and no opened address show that the refusal comes before any sign-in
// work.
TEST_F(LoginCommandsTest, AnyOtherCallerIsRefusedBeforeTheAttemptBegins) {
    const auto cabinet = app->add_window("cabinet", true, kLocalPage);
    for (const char* name : {"native_login", "native_resume"}) {
        SCOPED_TRACE(name);
        expect_answer(dispatch(name, cabinet), "Недопустимый источник.", false);
    }
    EXPECT_EQ(auth->attempt.load(), 0u);
    EXPECT_TRUE(app->opened_urls().empty());
    EXPECT_FALSE(cabinet->destroyed());
}

}  // namespace
}  // namespace morv::testing
