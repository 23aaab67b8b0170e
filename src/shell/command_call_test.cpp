#include "shell/command_call.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/testing/fake_window.h"

namespace morv {
namespace {

CommandCall call_with_args(nlohmann::json args) {
    return CommandCall{.name = "notifications_enabled", .args = std::move(args), .window = nullptr,
                       .app = nullptr, .answer = nullptr};
}

TEST(SupplyWindow, GivesTheCallingWindow) {
    CommandCall call = call_with_args(nlohmann::json::object());
    call.window = std::make_shared<testing::FakeWindow>("control");
    Result<WindowRef> window = supply_window(call);
    ASSERT_TRUE(window.ok());
    EXPECT_EQ(window.value(), call.window);
}

TEST(SupplyWindow, RefusesACallWithoutWindowWithTheShellsOwnText) {
    CommandCall call = call_with_args(nlohmann::json::object());
    call.name = "auth_status";
    Result<WindowRef> window = supply_window(call);
    ASSERT_FALSE(window.ok());
    EXPECT_EQ(window.message(), "command `auth_status` needs `window`: the caller is not the web view of a window");
}

TEST(SupplyBool, TakesAJsonBoolean) {
    for (bool value : {true, false}) {
        Result<bool> enabled = supply_bool(call_with_args({{"enabled", value}, {"other", "ignored"}}), "enabled");
        ASSERT_TRUE(enabled.ok());
        EXPECT_EQ(enabled.value(), value);
    }
}

TEST(SupplyBool, RefusesAMissingKeyOrAnyOtherType) {
    const std::vector<nlohmann::json> refused = {
        nlohmann::json::object(),
        nlohmann::json(),  // no arguments at all
        {{"enabled", "true"}},
        {{"enabled", 1}},
        {{"enabled", nullptr}},
        {{"enabled", nlohmann::json::array({true})}},
        {{"Enabled", true}},
        nlohmann::json::array({true}),
    };
    for (const nlohmann::json& args : refused) {
        Result<bool> enabled = supply_bool(call_with_args(args), "enabled");
        ASSERT_FALSE(enabled.ok()) << args.dump();
        EXPECT_EQ(enabled.message(), "command `notifications_enabled` needs `enabled`: missing or not a boolean");
    }
}

}  // namespace
}  // namespace morv
