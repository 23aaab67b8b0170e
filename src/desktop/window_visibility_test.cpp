/*
 * Checks show_control and hide_all on fake windows that record the requests made to them and can
 * be told to fail one. The tests compare those records, the resulting window states and the log
 * lines, so they see which requests went out, in what order and with what effect. Windows are
 * added before the call because both functions look them up through the app when they run.
 */
#include "desktop/window_visibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/desktop_test_support.h"
#include "desktop/tray.h"

namespace morv {
namespace {

using testing::FakeWindowState;
using testing::pid_text;

// Writing the log line asks each window these two questions, so they close a window's record after
// the requests of the function under test.
const std::vector<std::string> kLogQueries = {"is_visible", "is_minimized"};

std::vector<std::string> followed_by_log_queries(std::vector<std::string> requests) {
    requests.insert(requests.end(), kLogQueries.begin(), kLogQueries.end());
    return requests;
}

class WindowVisibilityTest : public testing::DesktopAppTest {};

TEST_F(WindowVisibilityTest, ShowControlRestoresShowsAndFocusesThenLogs) {
    auto cabinet = app.add_window("cabinet", false);
    auto control = app.add_window("control", false);
    // Minimized beforehand, so that the unminimize request has an effect to check.
    control->set_minimized(true);

    show_control(app);
    EXPECT_EQ(control->record(), followed_by_log_queries({"unminimize", "show", "focus"}));
    const FakeWindowState shown = control->state();
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(shown.focused);
    EXPECT_FALSE(shown.minimized);
    // The cabinet got the log's two questions and no request of its own.
    EXPECT_EQ(cabinet->record(), kLogQueries);
    EXPECT_FALSE(cabinet->state().visible);
    EXPECT_EQ(log_lines(), std::vector<std::string>{R"({"event":"show_control","pid":)" + pid_text() +
                                                    R"(,"tray":false,"windows":[)"
                                                    R"({"minimized":false,"visible":false,"window":"cabinet"},)"
                                                    R"({"minimized":false,"visible":true,"window":"control"}]})"});
}

// All three requests fail, yet each is recorded and one log line follows, because show_control
// discards their results.
TEST_F(WindowVisibilityTest, ShowControlMakesEveryRequestDespiteFailures) {
    auto control = app.add_window("control", false);
    control->fail("unminimize");
    control->fail("show");
    control->fail("focus");

    show_control(app);
    EXPECT_EQ(control->record(), followed_by_log_queries({"unminimize", "show", "focus"}));
    EXPECT_EQ(log_lines().size(), 1u);
}

// Without a window labelled "control" the three requests are skipped, but the log line is written
// outside that branch.
TEST_F(WindowVisibilityTest, ShowControlWithoutControlWindowStillLogs) {
    auto cabinet = app.add_window("cabinet", false);
    show_control(app);
    EXPECT_EQ(cabinet->record(), kLogQueries);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["event"], "show_control");
}

TEST_F(WindowVisibilityTest, HideAllHidesEveryWindowAndLogsBothAsHidden) {
    // With a tray built, the record says "tray":true; the show_control test, which builds none,
    // expects false.
    ASSERT_TRUE(app.build_tray(tray_settings()));
    auto control = app.add_window("control");
    auto cabinet = app.add_window("cabinet");
    control->set_focused(true);

    hide_all(app);
    EXPECT_FALSE(control->state().visible);
    EXPECT_FALSE(cabinet->state().visible);
    // The shell's order of its windows, not a sorted one.
    EXPECT_EQ(testing::read_file(log_path()),
              R"({"event":"hide_all","pid":)" + pid_text() +
                  R"(,"tray":true,"windows":[)"
                  R"({"minimized":false,"visible":false,"window":"control"},)"
                  R"({"minimized":false,"visible":false,"window":"cabinet"}]})"
                  "\n");
}

// The control window was added first and fails to hide. It stays visible, and the cabinet after it
// is still reached.
TEST_F(WindowVisibilityTest, HideAllGoesOnAfterAFailedHide) {
    auto control = app.add_window("control");
    auto cabinet = app.add_window("cabinet");
    control->fail("hide");

    hide_all(app);
    EXPECT_EQ(control->record(), followed_by_log_queries({"hide"}));
    EXPECT_TRUE(control->state().visible);
    EXPECT_FALSE(cabinet->state().visible);
    EXPECT_EQ(log_lines().size(), 1u);
}

}  // namespace
}  // namespace morv
