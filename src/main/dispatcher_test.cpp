/*
 * Sends commands through dispatch_command to a fake application that has gone through the real
 * setup, and checks the answers together with their effects on windows, files, notifications and
 * the log. Short helpers dispatch a call from the control window and wait for its outcome. The
 * tests cover name matching, the refusal of other callers, the supply of parameters, the exact
 * text of status records, and the answers of long commands that fail or return a message.
 */
#include "main/dispatcher.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/auth.h"
#include "desktop/notification_state.h"
#include "main/app_test_support.h"
#include "main/setup.h"
#include "shell/testing/answer_probe.h"
#include "updates/update_state.h"

namespace morv::testing {
namespace {

constexpr const char* kLocalPage = "morvapp://localhost/index.html";
constexpr const char* kRemotePage = "https://account.morv.example:18443/app/#limits";
// The message names the command and the parameter, and is the same for a missing value and one of
// the wrong type.
constexpr const char* kEnabledError = "command `notifications_enabled` needs `enabled`: missing or not a boolean";

// Every command of the table.
const std::vector<std::string> kCommandNames = {
    "auth_status",       "native_login", "native_resume", "native_logout",   "desktop_status", "notifications_enabled",
    "notification_test", "hide_windows", "update_status", "update_check",    "update_download", "update_install",
};

// Breaks the lock as a holder that failed while holding it does.
template <class Lock>
void break_lock(Lock& lock) {
    // `held` is destroyed while the exception unwinds, and that marks the lock as broken. The
    // handler is empty because the exception has then done its work.
    try {
        auto held = lock.lock();
        throw std::runtime_error("the holder failed");
    } catch (const std::runtime_error&) {
    }
}

// Builds on AppTest's application and its data folder, which does not exist at first. The setup
// registers the states and opens the control window that the tests call from.
class DispatcherTest : public AppTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a null
        // control window.
        ASSERT_TRUE(setup_application(app).ok());
        control = app->fake_window("control");
        // Drops whatever setup asked of the window, so that a test can demand an empty record
        // after a refused call.
        control->clear_record();
    }

    // A null window is replaced by the control window. A call that truly has no window must
    // therefore be built by hand, as the test for unregistered states does.
    DispatchedCall dispatch(const std::string& name, nlohmann::json args = nlohmann::json::object(),
                            WindowRef window = nullptr) {
        return dispatch_and_wait(dispatch_command,
                                 CommandCall{name, std::move(args), window ? window : control, app, nullptr});
    }

    // The answer's JSON text as the shell's text path receives it.
    std::string record_text(const std::string& name) {
        // The text is read as soon as dispatch_command returns, without waiting. Only immediate
        // commands fit here, since a long one answers later, when these locals may be gone.
        std::mutex mutex;
        std::optional<std::string> text;
        // The first callback takes answers given as JSON values, the second those given as ready
        // text. A status record has to arrive through the second.
        auto answer = std::make_shared<CallAnswer>([](bool, nlohmann::json) { ADD_FAILURE() << "not a record"; },
                                                   [&](std::string json_text) {
                                                       std::lock_guard lock(mutex);
                                                       text = std::move(json_text);
                                                   });
        EXPECT_TRUE(dispatch_command(CommandCall{name, {}, control, app, answer}));
        std::lock_guard lock(mutex);
        return text.value_or("");
    }

    // These three read the current status as the page would. value() throws if no answer came,
    // which fails the test at that point.
    nlohmann::json auth_status() { return dispatch("auth_status").outcome.value().value; }
    nlohmann::json desktop_status() { return dispatch("desktop_status").outcome.value().value; }
    nlohmann::json update_status() { return dispatch("update_status").outcome.value().value; }

    // Holds the notification setting as one line, "enabled" or "disabled".
    std::filesystem::path settings_path() const { return data_dir() / "notifications"; }

    std::shared_ptr<FakeWindow> control;
};

// The outcome's value is the message itself as a JSON string, so it can be compared with plain
// text.
void expect_rejected(const DispatchedCall& call, const std::string& message) {
    ASSERT_TRUE(call.handled);
    ASSERT_TRUE(call.outcome.has_value());
    EXPECT_FALSE(call.outcome->resolved);
    EXPECT_EQ(call.outcome->value, message);
}

void expect_null(const DispatchedCall& call) {
    ASSERT_TRUE(call.handled);
    ASSERT_TRUE(call.outcome.has_value());
    EXPECT_TRUE(call.outcome->resolved);
    EXPECT_TRUE(call.outcome->value.is_null()) << call.outcome->value;
}

// Each name misses a real one narrowly: a changed letter, other case, a hyphen, a space before or
// after, a line break, an extra letter, a mere beginning, or nothing at all.
TEST_F(DispatcherTest, ReleasesAnyOtherNameUnanswered) {
    for (const std::string name : {"auth_statuz", "Auth_status", "auth-status", "auth_status ", " auth_status",
                                   "hide_windowS", "update_status\n", "notification_tests", "update", ""}) {
        SCOPED_TRACE(name);
        AnswerProbe probe;
        EXPECT_FALSE(dispatch_command(CommandCall{name, {}, control, app, probe.answer()}));
        // Silence can only be shown by waiting, here 50 milliseconds for each name.
        EXPECT_FALSE(probe.wait_for_answer(std::chrono::milliseconds(50)).has_value());
    }
    EXPECT_TRUE(control->record().empty());
}

// Records every status and the log first, then sends all 12 commands from two wrong callers, 24
// calls in all, and compares again.
TEST_F(DispatcherTest, RefusesEveryCommandFromAnUntrustedCallerAndChangesNothing) {
    const nlohmann::json auth_before = auth_status();
    const nlohmann::json desktop_before = desktop_status();
    const nlohmann::json update_before = update_status();
    const auto log_before = read_lines(data_dir() / "qa-runtime.jsonl");

    // Each caller is wrong in one respect: the cabinet has the local page but another label, the
    // second window has the label "control" but a remote page.
    const auto cabinet = app->add_window("cabinet", true, kLocalPage);
    const auto remote_control = std::make_shared<FakeWindow>("control", true, kRemotePage);
    for (const WindowRef& caller : std::vector<WindowRef>{cabinet, remote_control}) {
        for (const std::string& name : kCommandNames) {
            SCOPED_TRACE(caller->label() + " " + name);
            // "enabled" goes along with every command because notifications_enabled would
            // otherwise be rejected for the missing argument before its caller is checked.
            expect_rejected(dispatch(name, {{"enabled", true}}, caller), "Недопустимый источник.");
        }
    }

    EXPECT_EQ(auth_status(), auth_before);
    EXPECT_EQ(desktop_status(), desktop_before);
    EXPECT_EQ(update_status(), update_before);
    EXPECT_TRUE(app->notifications().requests().empty());
    EXPECT_TRUE(app->opened_urls().empty());
    EXPECT_TRUE(app->credential_store().record().empty());
    // Both windows are still visible, so hide_windows did nothing for either caller.
    EXPECT_TRUE(control->state().visible);
    EXPECT_TRUE(cabinet->state().visible);
    EXPECT_EQ(read_lines(data_dir() / "qa-runtime.jsonl"), log_before);
    EXPECT_EQ(data_files(), (std::set<std::string>{"qa-runtime.jsonl"}));  // no marker, no setting
}

// The window's address counts at the moment of the call. The same window is refused on the remote
// page and accepted again on the https form of the local one.
TEST_F(DispatcherTest, TheControlWindowThatLeftTheLocalPageIsRefused) {
    control->set_url(kRemotePage);
    expect_rejected(dispatch("hide_windows"), "Недопустимый источник.");
    EXPECT_TRUE(control->state().visible);
    control->set_url("https://morvapp.localhost/index.html");
    expect_null(dispatch("hide_windows"));
    EXPECT_FALSE(control->state().visible);
}

TEST_F(DispatcherTest, NotificationsEnabledNeedsAJsonBooleanAndLeavesTheSettingOtherwise) {
    // A known content on disk lets each rejected call prove that it did not rewrite the file.
    write_file(settings_path(), "disabled\n");
    // In turn: a string, an empty object, null in place of the arguments, a number, and the right
    // value under a key with a capital letter. None is converted or matched loosely.
    for (const nlohmann::json& args : {nlohmann::json{{"enabled", "true"}}, nlohmann::json::object(), nlohmann::json(),
                                       nlohmann::json{{"enabled", 1}}, nlohmann::json{{"Enabled", true}}}) {
        SCOPED_TRACE(args.dump());
        expect_rejected(dispatch("notifications_enabled", args), kEnabledError);
        EXPECT_EQ(read_file(settings_path()), "disabled\n");
        EXPECT_EQ(desktop_status()["enabled"], false);
    }
    // The argument comes before the caller check: a foreign window gets the same error.
    const auto cabinet = app->add_window("cabinet", true, kLocalPage);
    expect_rejected(dispatch("notifications_enabled", {{"enabled", "true"}}, cabinet), kEnabledError);

    // The undeclared member is ignored. The file and the status change together, so the setting is
    // already stored when the answer arrives.
    expect_null(dispatch("notifications_enabled", {{"enabled", true}, {"other", "ignored"}}));
    EXPECT_EQ(read_file(settings_path()), "enabled\n");
    EXPECT_EQ(desktop_status()["enabled"], true);

    expect_null(dispatch("notifications_enabled", {{"enabled", false}}));
    EXPECT_EQ(read_file(settings_path()), "disabled\n");
    EXPECT_EQ(desktop_status()["enabled"], false);
}

// A command that declares no arguments takes the call with extra members, with an empty object or
// with null, and gives the same answer each time.
TEST_F(DispatcherTest, AuthStatusIgnoresArgumentsItDoesNotDeclare) {
    const DispatchedCall plain = dispatch("auth_status");
    const DispatchedCall with_args = dispatch("auth_status", {{"enabled", true}, {"x", {1, 2}}});
    const DispatchedCall without_args = dispatch("auth_status", nlohmann::json());
    ASSERT_TRUE(plain.outcome.has_value());
    EXPECT_TRUE(plain.outcome->resolved);
    EXPECT_EQ(plain.outcome->value["phase"], "signed_out");
    EXPECT_TRUE(plain.outcome->value["user_id"].is_null());
    for (const DispatchedCall& other : {with_args, without_args}) {
        ASSERT_TRUE(other.outcome.has_value());
        EXPECT_TRUE(other.outcome->resolved);
        EXPECT_EQ(other.outcome->value, plain.outcome->value);
    }
}

TEST_F(DispatcherTest, StatusRecordsAreAnsweredAsTheirOwnSerialisersWriteThem) {
    const auto auth = app->states().get<Auth>();
    // Compares the texts themselves, since comparing parsed values would not notice a different
    // order of members.
    EXPECT_EQ(record_text("auth_status"), serialize_auth_status(auth_status_snapshot(*auth)));

    const auto notifications = app->states().get<NotificationState>();
    EXPECT_EQ(record_text("desktop_status"),
              desktop_status_json(desktop_status_snapshot(*notifications, *app)).dump());

    const auto updates = app->states().get<UpdateState>();
    EXPECT_EQ(record_text("update_status"), serialize_update_status(update_status_snapshot(*updates)));

    // Members in the records' own order, not sorted.
    auto keys = [](const std::string& text) {
        // ordered_json keeps the order of the text. Plain json sorts by key, which would put
        // "busy" before "enabled" in the update status.
        const auto record = nlohmann::ordered_json::parse(text);
        std::vector<std::string> names;
        for (const auto& member : record.items()) names.push_back(member.key());
        return names;
    };
    EXPECT_EQ(keys(record_text("auth_status")), (std::vector<std::string>{"phase", "user_id", "message"}));
    EXPECT_EQ(keys(record_text("desktop_status")),
              (std::vector<std::string>{"enabled", "submitted", "message", "tray"}));
    EXPECT_EQ(keys(record_text("update_status")),
              (std::vector<std::string>{"enabled", "busy", "phase", "version", "message"}));
    // The setup built a tray, and the record reports it.
    EXPECT_EQ(nlohmann::json::parse(record_text("desktop_status"))["tray"], true);
}

TEST_F(DispatcherTest, NotificationTestSendsTheFixedNoticeEvenWhileFocused) {
    // Notifications are off after setup, so the notice is refused and no request reaches the
    // notification service.
    expect_rejected(dispatch("notification_test"), "Сначала включите уведомления.");
    EXPECT_TRUE(app->notifications().requests().empty());

    expect_null(dispatch("notifications_enabled", {{"enabled", true}}));
    // Focus is set on purpose: the test notice has to go out even while the user is in the window.
    control->set_focused(true);
    expect_null(dispatch("notification_test"));
    const auto delivered = app->notifications().delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].body, "Тестовое уведомление MORV. Биржевые операции не выполнялись.");
    EXPECT_EQ(desktop_status()["submitted"], 1);

    // A repeat within 60 seconds is suppressed quietly: only the status says so.
    expect_null(dispatch("notification_test"));
    // Still one request and a count of 1, although the repeat was answered with null like the
    // first.
    EXPECT_EQ(app->notifications().requests().size(), 1u);
    EXPECT_EQ(desktop_status()["submitted"], 1);
    EXPECT_EQ(desktop_status()["message"], "Повтор события подавлен на 60 секунд.");
}

TEST_F(DispatcherTest, HideWindowsHidesEveryWindowAndAnswersNull) {
    const auto cabinet = app->add_window("cabinet", true, "https://account.morv.example:18443/app/");
    // The failing hide must change neither the answer nor the treatment of the control window.
    cabinet->fail("hide");
    expect_null(dispatch("hide_windows"));
    EXPECT_FALSE(control->state().visible);
    const auto cabinet_record = cabinet->record();
    // The cabinet's state would say nothing here because its hide fails. Its record shows that it
    // was asked all the same.
    EXPECT_NE(std::find(cabinet_record.begin(), cabinet_record.end(), "hide"), cabinet_record.end());
    const auto lines = read_lines(data_dir() / "qa-runtime.jsonl");
    EXPECT_EQ(nlohmann::json::parse(lines.back())["event"], "hide_all");
}

TEST_F(DispatcherTest, AnUnregisteredStateIsAnsweredWithTheShellsErrorBeforeTheCheck) {
    auto bare = std::make_shared<FakeApp>(AppContext{}, data_dir());
    // The cabinet would normally get the refusal of a wrong source. Getting the state error
    // instead proves that parameters are supplied before the caller is checked.
    const auto cabinet = bare->add_window("cabinet", true, kLocalPage);
    for (const std::string name : {"auth_status", "update_install", "update_download"}) {
        SCOPED_TRACE(name);
        const DispatchedCall call = dispatch_and_wait(dispatch_command, CommandCall{name, {}, cabinet, bare, nullptr});
        expect_rejected(call, "command `" + name + "` needs `state`: its state was never registered");
    }
    // With its `state` there, `update_install` names the missing `auth`.
    bare->states().add(new_update_state(bare->context()));
    const DispatchedCall without_auth =
        dispatch_and_wait(dispatch_command, CommandCall{"update_install", {}, cabinet, bare, nullptr});
    expect_rejected(without_auth, "command `update_install` needs `auth`: its state was never registered");
    // The window is supplied before any state, so a call without one is reported under `window`,
    // although the update state is registered by now.
    const DispatchedCall windowless =
        dispatch_and_wait(dispatch_command, CommandCall{"update_status", {}, nullptr, bare, nullptr});
    expect_rejected(windowless, "command `update_status` needs `window`: the caller is not the web view of a window");
}

TEST_F(DispatcherTest, ALongCommandWhoseBodyFailsAnswersItsTaskFailureText) {
    // Between them these two broken locks make all four bodies below fail, and each command
    // answers with the text it gave to the runner.
    break_lock(app->states().get<UpdateState>()->inner);
    break_lock(app->states().get<Auth>()->gate.operation);
    expect_rejected(dispatch("update_check"), "Проверка обновлений прервана.");
    expect_rejected(dispatch("update_download"), "Загрузка обновления прервана.");
    expect_rejected(dispatch("update_install"), "Установка обновления прервана.");
    expect_rejected(dispatch("native_logout"), "Выход недоступен.");
}

// Here the bodies run to their end and return a status. The update channel is not active in this
// setup, so check and download are rejected with its message, while signing out without a session
// still succeeds.
TEST_F(DispatcherTest, LongCommandsAnswerTheirBodysMessage) {
    expect_rejected(dispatch("update_check"), "Канал обновлений не активирован.");
    expect_rejected(dispatch("update_download"), "Канал обновлений не активирован.");
    expect_null(dispatch("native_logout"));
    // The marker is complete by the time the answer arrives, line break included.
    EXPECT_EQ(read_file(data_dir() / "signed-out"), "signed-out\n");
}

}  // namespace
}  // namespace morv::testing
