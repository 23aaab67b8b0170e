/*
 * Fires an action through the fake notification plug-in and checks both results: the control
 * window's state and the QA log.
 */
#include "desktop/notification_action.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/desktop_test_support.h"

namespace morv {
namespace {

class NotificationActionTest : public testing::DesktopAppTest {};

TEST_F(NotificationActionTest, ActionOnANotificationBringsTheControlWindowToTheFront) {
    auto control = app.add_window("control", false);
    // Starting hidden and minimized makes the action change both flags to pass.
    control->set_minimized(true);
    app.notifications().set_action_listener([this] { handle_notification_action(app); });

    ASSERT_TRUE(app.notifications().fire_action());
    const auto shown = control->state();
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(shown.focused);
    EXPECT_FALSE(shown.minimized);
    // The log starts out absent, so its single line comes from the action.
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["event"], "show_control");
}

}  // namespace
}  // namespace morv
