/*
 * Runs hide_all and then show_control on two windows opened in the test shell. After each call it
 * checks both what the windows themselves report as visible and the last record of the runtime
 * log.
 */
#include "desktop/window_visibility.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/desktop_session_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv {
namespace {

nlohmann::json last_log_line() {
    const auto lines = testing::read_lines(testing::session_log_path());
    // An empty log gives a null JSON value, so the test fails on its comparison of "event" and
    // back() is not called on an empty vector.
    return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back());
}

class WindowVisibilitySessionTest : public testing::ShellTest {};

TEST_F(WindowVisibilitySessionTest, HideAllThenShowControlOnRealWindows) {
    testing::session_state();
    auto app = testing::test_app();
    auto control = open_window(local_window("control"));
    auto cabinet = open_window(local_window("cabinet"));
    ASSERT_TRUE(control && cabinet);

    hide_all(*app);
    EXPECT_EQ(control->is_visible().value(), false);
    EXPECT_EQ(cabinet->is_visible().value(), false);
    auto line = last_log_line();
    EXPECT_EQ(line["event"], "hide_all");
    EXPECT_EQ(line["windows"], nlohmann::json::parse(R"([
        {"minimized": false, "visible": false, "window": "control"},
        {"minimized": false, "visible": false, "window": "cabinet"}
    ])"));

    // Only the window labelled "control" comes back. The cabinet stays hidden, which the new
    // record repeats at index 1.
    show_control(*app);
    EXPECT_EQ(control->is_visible().value(), true);
    EXPECT_EQ(cabinet->is_visible().value(), false);
    line = last_log_line();
    EXPECT_EQ(line["event"], "show_control");
    EXPECT_EQ(line["windows"][0]["visible"], true);
    EXPECT_EQ(line["windows"][1]["visible"], false);
}

}  // namespace
}  // namespace morv
