/*
 * Runs long commands on the runtime of a fake application and checks what their callers are
 * answered. The fixture's run helper spawns a command whose body counts itself in the ledger, then
 * waits on a probe for the answer, so the count tells whether a call got as far as its body. The
 * last test sets up an application with a single worker and shows that a waiting body does not
 * occupy it.
 */
#include "main/long_command.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/unrecoverable.h"
#include "main/app_test_support.h"
#include "main/dispatcher.h"
#include "main/setup.h"
#include "shell/testing/answer_probe.h"

namespace morv::testing {
namespace {

using namespace std::chrono_literals;

// A managed state that counts the bodies that ran with it.
struct Ledger {
    // Atomic because bodies raise it on pool threads while the test thread reads it.
    std::atomic<int> runs{0};
};

using LedgerParameter = StateParameter<Ledger>;

constexpr std::string_view kTaskFailure = "Задача прервана.";

class LongCommandTest : public AppTest {
protected:
    void SetUp() override {
        app->states().add(ledger);
        // The caller check accepts this window for its label together with its local address; the
        // test of untrusted callers changes one or both.
        control = app->add_window("control", true, "morvapp://localhost/index.html");
    }

    // The name matters only for the shell's error texts, which repeat it. No command is looked up
    // by it, since each test hands its body straight to spawn_long_command.
    CommandCall call_from(const WindowRef& window, std::shared_ptr<CallAnswer> answer) const {
        return CommandCall{.name = "update_download", .args = nlohmann::json::object(), .window = window,
                           .app = app, .answer = std::move(answer)};
    }

    // Spawns a long command whose body counts its run and ends as `body` does.
    template <class Body>
    std::optional<CallOutcome> run(const WindowRef& window, Body body) {
        AnswerProbe probe;
        // The order of the parameter types is the order of the body's arguments: the application
        // handle, then the ledger.
        spawn_long_command<AppParameter, LedgerParameter>(
            call_from(window, probe.answer()), kTaskFailure,
            [body](const AppRef& handle, const std::shared_ptr<Ledger>& state) {
                EXPECT_NE(handle, nullptr);
                // Counted before the body proper, so a run that ends in an exception is counted
                // too.
                ++state->runs;
                return body();
            });
        return probe.wait_for_answer();
    }

    // Shared by the fixture and, after SetUp, the state store, which makes two references when no
    // job holds a third.
    std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
    std::shared_ptr<FakeWindow> control;
};

TEST_F(LongCommandTest, AnswersNullTheBodysMessageOrTheTaskFailureText) {
    auto succeeded = run(control, [] { return success(); });
    ASSERT_TRUE(succeeded.has_value());
    EXPECT_TRUE(succeeded->resolved);
    EXPECT_TRUE(succeeded->value.is_null());

    // A Status that carries a failure is a normal outcome, so its message reaches the caller
    // unchanged.
    auto refused = run(control, [] { return Status(fail("Обновление уже выполняется.")); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->resolved);
    EXPECT_EQ(refused->value, "Обновление уже выполняется.");

    // The exception leaves the job without a Status. answer_job_outcome then gets an empty outcome
    // and answers with the task-failure text, so "lock poisoned" does not reach the caller.
    auto broken = run(control, []() -> Status { unrecoverable("lock poisoned"); });
    ASSERT_TRUE(broken.has_value());
    EXPECT_FALSE(broken->resolved);
    EXPECT_EQ(broken->value, kTaskFailure);

    // An ordinary exception ends the same way as an unrecoverable error.
    auto thrown = run(control, []() -> Status { throw std::runtime_error("anything else"); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_FALSE(thrown->resolved);
    EXPECT_EQ(thrown->value, kTaskFailure);

    // All four bodies ran, including the two that threw.
    EXPECT_EQ(ledger->runs, 4);
}

TEST_F(LongCommandTest, TheJobReleasesItsReferencesBeforeTheAnswer) {
    ASSERT_TRUE(run(control, [] { return success(); }).has_value());
    // Read right after the answer and without polling, so this holds only if the job's values are
    // destroyed before the answer is sent.
    EXPECT_EQ(ledger.use_count(), 2);  // this test and the store
    // The same must hold when the body is left by an exception.
    ASSERT_TRUE(run(control, []() -> Status { unrecoverable("lock poisoned"); }).has_value());
    EXPECT_EQ(ledger.use_count(), 2);
}

TEST_F(LongCommandTest, AnUntrustedCallerStartsNoJob) {
    const auto cabinet = app->add_window("cabinet", true, "morvapp://localhost/index.html");
    const auto remote = app->add_window("control-2", true, "https://account.morv.example:18443/app/");
    // The control window keeps its label but now shows a remote page. With the other two, the
    // calls cover a wrong label, a wrong label and address, and a wrong address.
    control->set_url("https://account.morv.example:18443/app/");
    for (const WindowRef& window : std::vector<WindowRef>{cabinet, remote, control}) {
        SCOPED_TRACE(window->label());
        auto answer = run(window, [] { return success(); });
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->resolved);
        EXPECT_EQ(answer->value, "Недопустимый источник.");
    }
    // The refusals came from the task itself, before anything was handed to the blocking pool.
    EXPECT_EQ(ledger->runs, 0);
}

TEST_F(LongCommandTest, AParameterThatCannotBeSuppliedIsAnsweredWithTheShellsErrorBeforeTheCheck) {
    AnswerProbe missing_state;
    // No int is registered as a state, so supplying the parameters fails although the window would
    // pass the check.
    spawn_long_command<StateParameter<int>>(call_from(control, missing_state.answer()), kTaskFailure,
                                            [](const std::shared_ptr<int>&) { return success(); });
    auto state_answer = missing_state.wait_for_answer();
    ASSERT_TRUE(state_answer.has_value());
    EXPECT_FALSE(state_answer->resolved);
    EXPECT_EQ(state_answer->value, "command `update_download` needs `state`: its state was never registered");

    // The window comes first, even when a state is missing too.
    AnswerProbe missing_window;
    // Both the window and the state are missing here, and the answer names the window.
    spawn_long_command<StateParameter<int>>(call_from(nullptr, missing_window.answer()), kTaskFailure,
                                            [](const std::shared_ptr<int>&) { return success(); });
    auto window_answer = missing_window.wait_for_answer();
    ASSERT_TRUE(window_answer.has_value());
    EXPECT_EQ(window_answer->value, "command `update_download` needs `window`: the caller is not the web view of a window");
    EXPECT_TRUE(control->record().empty());  // no check ran
}

// Built without the fixture because it needs control over the number of workers.
TEST(LongCommandRuntime, ABlockedBodyHoldsNoWorkerAndStatusPollsGoOn) {
    TestFolder folder;
    // The last argument gives the runtime one worker. A body that ran on it would keep the calls
    // below from being answered.
    auto app = std::make_shared<FakeApp>(AppContext{}, folder.path() / "data", 1);
    ASSERT_TRUE(setup_application(app).ok());
    const WindowRef control = app->window("control");

    std::promise<void> release;
    // A plain future can only be moved; the shared one can be captured by copy in the body.
    std::shared_future<void> released = release.get_future().share();
    AnswerProbe blocked;
    spawn_long_command<>(CommandCall{"native_logout", {}, control, app, blocked.answer()}, kTaskFailure,
                         [released] {
                             released.wait();
                             return success();
                         });

    // A status poll, and another long command on the one worker, both answer meanwhile.
    for (int poll = 0; poll < 3; ++poll) {
        DispatchedCall status = dispatch_and_wait(dispatch_command, CommandCall{"auth_status", {}, control, app, {}});
        ASSERT_TRUE(status.handled);
        ASSERT_TRUE(status.outcome.has_value());
        EXPECT_TRUE(status.outcome->resolved);
    }
    AnswerProbe other;
    // This command needs the worker for its task and a second pool thread for its body while the
    // first body still waits.
    spawn_long_command<>(CommandCall{"update_check", {}, control, app, other.answer()}, kTaskFailure,
                         [] { return Status(fail("Канал обновлений не активирован.")); });
    auto other_answer = other.wait_for_answer();
    ASSERT_TRUE(other_answer.has_value());
    EXPECT_EQ(other_answer->value, "Канал обновлений не активирован.");

    // Checked before the release: the first command must still be unanswered, or the answers above
    // would not show that the others ran meanwhile.
    EXPECT_FALSE(blocked.outcome().has_value());
    release.set_value();
    auto blocked_answer = blocked.wait_for_answer();
    ASSERT_TRUE(blocked_answer.has_value());
    EXPECT_TRUE(blocked_answer->resolved);
}

}  // namespace
}  // namespace morv::testing
