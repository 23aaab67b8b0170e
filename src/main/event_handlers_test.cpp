/*
 * Drives the event handlers against a fake application with two fake windows, and reads the
 * effects back from window records, exit requests and the runtime log. Actions done on the calling
 * thread are checked as soon as the handler returns. For the two that start a thread, the test
 * holds the operation lock to show that the handler returns before the work can end, then frees it
 * and polls for the result. Those tests finish by waiting for the reference counts to fall, so
 * that no started thread still uses the fixture.
 */
#include "main/event_handlers.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/auth.h"
#include "auth/stored_session.h"
#include "common/manual_clock.h"
#include "common/unrecoverable.h"
#include "desktop/notification_state.h"
#include "desktop/tray.h"
#include "main/app_test_support.h"

namespace morv::testing {
namespace {

using namespace std::chrono_literals;

// Polls every 5 ms for up to 10 s, because the handlers hand back nothing to join. The condition
// is tested before the deadline, so one that already holds returns at once, while one that never
// holds costs the full 10 s.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The base class has made app before these members are initialized, which lets the window members
// add themselves to it.
class EventHandlersTest : public AppTest {
protected:
    // The constructor body runs after the member initializers, so notifications is already loaded.
    EventHandlersTest() { app->states().add(notifications); }

    // An Auth whose account service is never reached: it has no session and no
    // stored credential, so neither sign-out nor re-open sends a request.
    std::shared_ptr<Auth> register_auth() {
        // A result without a value becomes an exception that carries its message, which ends the
        // test there.
        auto made = new_auth(data_dir() / "signed-out", AuthConfig{"https://localhost:9", "", &clock});
        if (!made) throw std::runtime_error(made.message());
        // The store keeps one reference and the caller gets another, hence the count of 2 that the
        // thread tests wait for.
        app->states().add(*made);
        return *made;
    }

    // ASSERT_TRUE compiles only in a function that returns void; on failure it leaves this helper,
    // not the test that called it.
    void build_tray() { ASSERT_TRUE(app->build_tray(tray_settings())); }

    // Reads the whole log again on each call and keeps the event names in file order. A line
    // without an event counts as an empty name instead of dropping out, so a comparison with the
    // list also fixes the number of lines.
    std::vector<std::string> log_events() const {
        std::vector<std::string> events;
        for (const std::string& line : read_lines(data_dir() / "qa-runtime.jsonl")) {
            events.push_back(nlohmann::json::parse(line).value("event", ""));
        }
        return events;
    }

    // Both flags come from one copy of the state, and a window that is visible but not focused
    // does not count as shown.
    bool control_shown() const {
        const FakeWindowState state = control->state();
        return state.visible && state.focused;
    }

    // Declared before notifications, whose initializer is given this clock; members are
    // initialized in the order of their declaration.
    ManualClock clock;
    std::shared_ptr<NotificationState> notifications = load_notification_settings(data_dir() / "notifications", clock);
    // The control window starts hidden and the cabinet visible, so showing the one or hiding the
    // other leaves a difference to see.
    std::shared_ptr<FakeWindow> control = app->add_window("control", false);
    std::shared_ptr<FakeWindow> cabinet = app->add_window("cabinet", true);
};

TEST_F(EventHandlersTest, ShowControlBringsTheControlWindowToTheFront) {
    handle_menu_event(app, MenuEvent{"show-control"});
    EXPECT_TRUE(control_shown());
    EXPECT_EQ(log_events(), (std::vector<std::string>{"show_control"}));
}

TEST_F(EventHandlersTest, HideMorvHidesEveryWindow) {
    // It starts hidden, so without this step its state after the hide would prove nothing.
    control->set_visible(true);
    handle_menu_event(app, MenuEvent{"hide-morv"});
    EXPECT_FALSE(control->state().visible);
    EXPECT_FALSE(cabinet->state().visible);
    EXPECT_EQ(log_events(), (std::vector<std::string>{"hide_all"}));
}

TEST_F(EventHandlersTest, QuitMorvRequestsTheExitWithCodeZero) {
    handle_menu_event(app, MenuEvent{"quit-morv"});
    // The list holds one zero: one request was made, and its code is 0.
    EXPECT_EQ(app->exit_requests(), (std::vector<int>{0}));
    // The run-event handler writes the line when the shell reports the request.
    EXPECT_TRUE(log_events().empty());
}

TEST_F(EventHandlersTest, AnyOtherIdentifierDoesNothing) {
    // With an Auth in the store, an identifier wrongly taken for sign-out would raise the
    // generation instead of throwing.
    register_auth();
    build_tray();
    // Near misses of the known identifiers: other case, a space or line break at an end, an
    // underscore for the hyphen, or only a part. The tray's own identifier and common edit actions
    // are tried as well.
    const char* const identifiers[] = {
        "",          "Open-morv", "open-morv ", " show-control", "SHOW-CONTROL", "hide_morv", "sign-out\n",
        "Sign-out",  "quit-morv ", "quit",      "cut",          "copy",         "paste",     "select-all",
        "morv-tray", "open",
    };
    for (const char* id : identifiers) {
        SCOPED_TRACE(std::string("\"") + id + "\"");
        handle_menu_event(app, MenuEvent{id});
        EXPECT_TRUE(app->exit_requests().empty());
        EXPECT_TRUE(log_events().empty());
        EXPECT_TRUE(control->record().empty());
        EXPECT_TRUE(cabinet->record().empty());
        // A sign-out raises the generation from 0 to 1, so 0 shows that none has begun.
        EXPECT_EQ(current_generation(*app->states().get<Auth>()), 0u);
        EXPECT_EQ(app.use_count(), 1);  // no thread was started with it
    }
}

TEST_F(EventHandlersTest, SignOutReturnsAtOnceAndSignsOutOnAThreadOfItsOwn) {
    const std::shared_ptr<Auth> auth = register_auth();
    // Declared outside the block because a future from std::async waits in its destructor. If the
    // assertion below leaves the test early, the lock is released first and a handler blocked on
    // it can still finish.
    std::future<void> handled;
    {
        // With the operation lock held here, a sign-out on this thread could not end.
        const auto operation = auth->gate.operation.lock();
        // Run on another thread, so that a handler which waits for the sign-out shows up as a
        // timeout.
        handled = std::async(std::launch::async, [&] { handle_menu_event(app, MenuEvent{"sign-out"}); });
        ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(eventually([&] { return current_generation(*auth) == 1; }));
        // It has closed the cabinet and waits for the lock.
        EXPECT_TRUE(eventually([&] { return cabinet->destroyed(); }));
        // The text still asks the user to sign in: it is replaced only after the lock is free.
        EXPECT_EQ(auth_status_snapshot(*auth).message, "Войдите через системный браузер.");
    }
    EXPECT_TRUE(eventually([&] {
        return auth_status_snapshot(*auth).message == "Вы вышли. Локальный кабинет закрыт.";
    }));
    // Polled for on its own, so the test assumes no order between the new message and the marker.
    EXPECT_TRUE(eventually([&] { return marker_exists(*auth); }));
    EXPECT_TRUE(app->exit_requests().empty());
    // The thread ends once the sign-out has, and lets go of what it was given.
    EXPECT_TRUE(eventually([&] { return app.use_count() == 1 && auth.use_count() == 2; }));
}

TEST_F(EventHandlersTest, SignOutWithoutARegisteredAuthIsUnrecoverable) {
    // The error can be caught here because the lookup happens before any thread is started.
    EXPECT_THROW(handle_menu_event(app, MenuEvent{"sign-out"}), UnrecoverableError);
}

TEST_F(EventHandlersTest, OpenMorvWithoutARegisteredAuthShowsTheControlWindow) {
    handle_menu_event(app, MenuEvent{"open-morv"});
    // Without an Auth no thread is involved, so the result is checked without polling.
    EXPECT_TRUE(control_shown());
    EXPECT_EQ(log_events(), (std::vector<std::string>{"show_control"}));
}

TEST_F(EventHandlersTest, OpenMorvWithAuthRunsTheReopenOnAThreadOfItsOwn) {
    const std::shared_ptr<Auth> auth = register_auth();
    {
        // The re-open takes the operation lock first, so while it is held here
        // the open action can only return if the re-open runs elsewhere.
        const auto operation = auth->gate.operation.lock();
        auto opened = std::async(std::launch::async, [&] { handle_menu_event(app, MenuEvent{"open-morv"}); });
        ASSERT_EQ(opened.wait_for(10s), std::future_status::ready);
        // The re-open is still waiting for the lock and has not touched the control window.
        EXPECT_FALSE(control_shown());
    }
    // Without a session the re-open shows the control window.
    EXPECT_TRUE(eventually([&] { return control_shown(); }));
    // The window may be seen as shown before the line is written, so the line needs a wait of its
    // own.
    EXPECT_TRUE(eventually([&] { return log_events() == std::vector<std::string>{"show_control"}; }));
    EXPECT_TRUE(cabinet->state().visible);
    EXPECT_TRUE(eventually([&] { return app.use_count() == 1 && auth.use_count() == 2; }));
}

TEST_F(EventHandlersTest, ASecondStartRunsTheOpenActionWhateverItsArguments) {
    // No Auth is registered in this test, so every start takes the direct path and is finished
    // when the handler returns. The last list includes a menu identifier and an address, and
    // neither is acted on.
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {"morv-desktop"}, {"morv-desktop", "--quit", "sign-out", "https://example.org/"}};
    for (const std::vector<std::string>& arguments : argument_lists) {
        SCOPED_TRACE(arguments.size());
        // Hidden again in each round, so the check cannot pass on the result of the round before.
        control->set_visible(false);
        handle_second_instance(app, arguments, "/nowhere");
        EXPECT_TRUE(control_shown());
    }
    // Round brackets pick the count constructor: three equal names, one for each argument list.
    EXPECT_EQ(log_events(), (std::vector<std::string>(3, "show_control")));
    EXPECT_TRUE(app->exit_requests().empty());
}

TEST_F(EventHandlersTest, ACloseRequestWithTheTrayPresentOnlyHidesTheWindow) {
    build_tray();
    control->set_visible(true);
    for (const std::shared_ptr<FakeWindow>& window : {control, cabinet}) {
        SCOPED_TRACE(window->label());
        // The event holds the address of this flag, and refuse_close sets it, which is how the
        // test sees the refusal.
        bool keep_open = false;
        handle_window_event(app, window, WindowEvent{WindowEvent::Kind::close_requested, &keep_open});
        EXPECT_TRUE(keep_open);
        EXPECT_FALSE(window->state().visible);
        EXPECT_FALSE(window->destroyed());
    }
    EXPECT_EQ(log_events(), (std::vector<std::string>{"close_to_tray", "close_to_tray"}));
    EXPECT_TRUE(app->exit_requests().empty());
}

TEST_F(EventHandlersTest, AHideThatFailsAfterARefusedCloseIsIgnored) {
    build_tray();
    cabinet->fail("hide");
    bool keep_open = false;
    handle_window_event(app, cabinet, WindowEvent{WindowEvent::Kind::close_requested, &keep_open});

    EXPECT_TRUE(keep_open);
    // Still visible, so the hide did fail; the refusal stands and the line is written all the
    // same.
    EXPECT_TRUE(cabinet->state().visible);
    // Calling front on an empty vector is undefined, so the test has to stop here if nothing was
    // recorded.
    ASSERT_FALSE(cabinet->record().empty());
    EXPECT_EQ(cabinet->record().front(), "hide");  // before the QA line's look at the windows
    EXPECT_EQ(log_events(), (std::vector<std::string>{"close_to_tray"}));
}

TEST_F(EventHandlersTest, ACloseRequestWithoutATrayLetsTheWindowClose) {
    bool keep_open = false;
    handle_window_event(app, cabinet, WindowEvent{WindowEvent::Kind::close_requested, &keep_open});
    EXPECT_FALSE(keep_open);
    // An empty record shows that the handler returned before asking for a hide.
    EXPECT_TRUE(cabinet->record().empty());
    EXPECT_TRUE(log_events().empty());
}

TEST_F(EventHandlersTest, TheControlWindowsDestructionClosesTheCabinetAndExitsWithCodeZero) {
    // The handler answers an event that reports a destruction already done, so the window is
    // destroyed first.
    ASSERT_TRUE(control->destroy());
    handle_window_event(app, control, WindowEvent{WindowEvent::Kind::destroyed});

    // The order matters: the browsing data is cleared while the cabinet's window still exists.
    EXPECT_EQ(cabinet->record(), (std::vector<std::string>{"hide", "clear_browsing_data", "destroy"}));
    EXPECT_EQ(app->exit_requests(), (std::vector<int>{0}));
}

TEST_F(EventHandlersTest, OtherWindowEventsDoNothing) {
    // With a tray in place, a case wrongly handled as a close request would set keep_open.
    build_tray();
    struct Case {
        const char* name;
        std::shared_ptr<FakeWindow> window;
        WindowEvent::Kind kind;
    };
    // The cabinet shows that the kind alone is not enough, and the last case that the label alone
    // is not. "Control" and "control " differ from the real label by case and by one space, which
    // the exact comparison tells apart.
    const Case cases[] = {
        {"the cabinet destroyed", cabinet, WindowEvent::Kind::destroyed},
        {"\"Control\" destroyed", std::make_shared<FakeWindow>("Control"), WindowEvent::Kind::destroyed},
        {"\"control \" destroyed", std::make_shared<FakeWindow>("control "), WindowEvent::Kind::destroyed},
        {"another event of the control window", control, WindowEvent::Kind::other},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        bool keep_open = false;
        handle_window_event(app, test.window, WindowEvent{test.kind, &keep_open});
        EXPECT_FALSE(keep_open);
    }
    EXPECT_TRUE(app->exit_requests().empty());
    EXPECT_TRUE(cabinet->record().empty());
    EXPECT_TRUE(control->record().empty());
    EXPECT_TRUE(log_events().empty());
}

TEST_F(EventHandlersTest, EveryExitRequestWritesQuitRequestedAndNothingElseDoes) {
    // Three of the six are exit requests, with code 0, no code and code 3, so three lines are due
    // whatever the code. The exit kind must not be taken for a request.
    const RunEvent events[] = {
        {RunEvent::Kind::ready, std::nullopt},          {RunEvent::Kind::exit_requested, 0},
        {RunEvent::Kind::exit_requested, std::nullopt}, {RunEvent::Kind::exit_requested, 3},
        {RunEvent::Kind::exit, 0},                      {RunEvent::Kind::other, std::nullopt},
    };
    for (const RunEvent& event : events) handle_run_event(app, event);
    EXPECT_EQ(log_events(), (std::vector<std::string>(3, "quit_requested")));
    EXPECT_TRUE(app->exit_requests().empty());
}

}  // namespace
}  // namespace morv::testing
