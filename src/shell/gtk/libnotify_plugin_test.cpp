/*
 * Tests the plugin against dunst, driven through dunstctl, and against private buses for the cases
 * that need a fresh libnotify connection. The fixture cases show a notification, wait on the main
 * loop until dunst displays it, then close or activate it and look at what comes back. The process
 * cases run as death tests: a function that never returns does the work and passes its verdict on
 * through end_case_process as exit code and text.
 */
#include "shell/gtk/libnotify_plugin.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::BackgroundProcess;
using testing::BareSessionBus;
using testing::end_case_process;
using testing::iterate_until;
using testing::run_command;
using testing::TemporaryFolder;

constexpr const char* kAppId = "com.morv.desktop";

// What dunst's history tells of one notification; compared as a whole, so one EXPECT_EQ covers all
// three texts.
struct ServerRecord {
    std::string app_name;
    std::string summary;
    std::string body;
    bool operator==(const ServerRecord&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints readable
// fields.
void PrintTo(const ServerRecord& record, std::ostream* out) {
    *out << "{" << record.app_name << " | " << record.summary << " | " << record.body << "}";
}

// Gives -1 when dunstctl fails, which wait_until_displayed() treats like a count of zero: it keeps
// waiting.
int displayed_count() {
    auto count = run_command({"dunstctl", "count", "displayed"});
    return count.exit_status == 0 ? std::atoi(count.out.c_str()) : -1;
}

// The notifications the server has closed, newest first.
std::vector<ServerRecord> server_history() {
    auto history = run_command({"dunstctl", "history"});
    std::vector<ServerRecord> records;
    // Parsing without exceptions: output that is not JSON gives an empty history, and a caller
    // that polls simply tries again.
    auto parsed = nlohmann::json::parse(history.out, nullptr, false);
    if (parsed.is_discarded()) return records;
    for (const auto& entry : parsed["data"][0]) {
        const auto data = [&entry](const char* field) {
            // dunst wraps each value in an object, so "summary" is read at /summary/data; a
            // missing field reads as an empty string.
            return entry.value(nlohmann::json::json_pointer(std::string("/") + field + "/data"), std::string());
        };
        records.push_back({data("appname"), data("summary"), data("body")});
    }
    return records;
}

bool wait_until_displayed() {
    return iterate_until([] { return displayed_count() >= 1; });
}

// The notification server of the test session (dunst), with nothing on screen.
class LibnotifyPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(run_command({"dunstctl", "close-all"}).exit_status, 0) << "no notification server";
    }

    LibnotifyPlugin plugin_{"MORV Test", kAppId};
};

TEST_F(LibnotifyPluginTest, ShownNotificationReachesTheServerWithTitleAndBody) {
    // The history outlives single tests, so the test counts from what is already there: with 3
    // earlier records it expects 4.
    const auto earlier = server_history().size();
    ASSERT_TRUE(plugin_.show("MORV · Desktop QA", "Тестовое уведомление MORV. Биржевые операции не выполнялись."));
    ASSERT_TRUE(wait_until_displayed());
    // The history lists closed notifications only, so this one must be closed before it can be
    // read back.
    ASSERT_EQ(run_command({"dunstctl", "close-all"}).exit_status, 0);

    std::vector<ServerRecord> history;
    // The predicate also stores the history it fetched, so the checks below look at the same
    // snapshot that ended the wait.
    ASSERT_TRUE(iterate_until([&] { return (history = server_history()).size() > earlier; }));
    EXPECT_EQ(history.size(), earlier + 1);
    EXPECT_EQ(history.front(), (ServerRecord{"MORV Test", "MORV · Desktop QA",
                                             "Тестовое уведомление MORV. Биржевые операции не выполнялись."}));
}

TEST_F(LibnotifyPluginTest, ActivatingTheNotificationCallsTheListenerOnTheMainLoop) {
    int calls = 0;
    std::thread::id caller;
    // The captured variables need no lock, because the listener is expected on this very thread,
    // while iterate_until runs the loop.
    plugin_.set_action_listener([&] {
        ++calls;
        caller = std::this_thread::get_id();
    });
    ASSERT_TRUE(plugin_.show("MORV · Desktop QA", "Нажмите на уведомление."));
    ASSERT_TRUE(wait_until_displayed());
    // Position 0 is the topmost notification, the only one on screen since SetUp closed the rest;
    // dunst performs its default action.
    ASSERT_EQ(run_command({"dunstctl", "action", "0"}).exit_status, 0);

    EXPECT_TRUE(iterate_until([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());
}

// The cases below each run in a process of their own, because libnotify makes its
// connection to the session bus once per process, on the first notification shown.


// The first notification of the process comes from a worker thread, as the
// program's do; its activation still reaches the listener on the main loop.
[[noreturn]] void activate_notification_first_shown_from_a_worker() {
    if (run_command({"dunstctl", "close-all"}).exit_status != 0) end_case_process(false, "no notification server");
    LibnotifyPlugin plugin("MORV Test", kAppId);
    std::thread::id caller;
    plugin.set_action_listener([&] { caller = std::this_thread::get_id(); });
    // Starts as a failure, so the case cannot pass on a show() that never ran.
    Status shown = fail("not run");
    // Joined at once: shown can then be read without a race, and the worker is gone before the
    // activation arrives.
    std::thread([&] { shown = plugin.show("MORV · Desktop QA", "Из рабочего потока."); }).join();
    if (!shown) end_case_process(false, shown.message());
    if (!wait_until_displayed()) end_case_process(false, "never displayed");
    if (run_command({"dunstctl", "action", "0"}).exit_status != 0) end_case_process(false, "dunstctl action failed");
    // A default-constructed id stands for no thread, so any other value means that the listener
    // ran.
    const bool called = iterate_until([&] { return caller != std::thread::id(); });
    end_case_process(called && caller == std::this_thread::get_id(), called ? "listener called" : "listener not called");
}

// A bus with no notification server and no services to start.
[[noreturn]] void show_on_a_bus_without_server() {
    Status shown = fail("not run");
    {
        // The bus comes before the plugin, so the first notification connects to it and the plugin
        // is destroyed while it still exists.
        BareSessionBus bus;
        LibnotifyPlugin plugin("MORV Test", kAppId);
        shown = plugin.show("MORV · Desktop QA", "Никто не примет.");
    }
    // Outside the block, because end_case_process does not return and the destructors of bus and
    // plugin would not run.
    end_case_process(!shown, shown ? "accepted" : shown.message());
}

// A server that records what each notification carries: the program's title and
// body, and the plugin's naming of the program for the desktop.
[[noreturn]] void show_to_a_recording_server() {
    // Declared outside the block, since the report must outlive the temporary folder it is read
    // from.
    nlohmann::json received;
    {
        BareSessionBus bus;
        TemporaryFolder folder;
        const auto report = (folder.path() / "notifications.json").string();
        BackgroundProcess server({MORV_NOTIFICATION_RECORDER, report}, "ready");
        if (!server.ready()) end_case_process(false, "the recording server did not start");
        LibnotifyPlugin plugin("MORV Test", kAppId);
        if (auto shown = plugin.show("MORV · Desktop QA", "Тело уведомления."); !shown) {
            end_case_process(false, shown.message());
        }
        // show() has returned, so the server has answered and the report can be read without
        // waiting.
        std::ifstream in(report);
        received = nlohmann::json::parse(in, nullptr, false);
    }
    // A list of exactly one notification; the comparison is for equality, so a second one or a
    // differing field fails the case.
    const nlohmann::json expected = {{"notifications",
                                      {{{"app_name", "MORV Test"},
                                        {"app_icon", kAppId},
                                        {"summary", "MORV · Desktop QA"},
                                        {"body", "Тело уведомления."},
                                        {"hints", {{"desktop-entry", kAppId}}}}}}};
    end_case_process(received == expected, received.dump());
}

TEST(LibnotifyPluginProcessTest, NotificationNamesTheProgramByIconAndDesktopEntry) {
    // The threadsafe style starts the test binary anew for the child, which therefore has no
    // libnotify connection yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the verdict; the pattern only asks for the prefix, and the dumped
    // report shows what arrived when the case fails.
    EXPECT_EXIT(show_to_a_recording_server(), ::testing::ExitedWithCode(0), "seen: ");
}

TEST(LibnotifyPluginProcessTest, FirstNotificationShownFromAWorkerReportsItsActivation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(activate_notification_first_shown_from_a_worker(), ::testing::ExitedWithCode(0),
                "seen: listener called");
}

TEST(LibnotifyPluginProcessTest, ShowFailsCleanlyWhenNoServerTakesTheNotification) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(show_on_a_bus_without_server(), ::testing::ExitedWithCode(0),
                "seen: Сервер уведомлений не принял уведомление\\.");
}

}  // namespace
}  // namespace morv
