/*
 * Resolves small hand-written capabilities against a three-entry manifest, then reads one real
 * capability file of the program and one written for the test.
 */
#include "capability.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace morv::gen {
namespace {

// Each entry holds its name, then the commands it allows, then those it denies. Command b has both
// an allowing and a denying permission, so that one capability can name the two together.
PermissionManifest small_manifest() {
    return {
        {"allow-a", {"allow-a", {"a"}, {}}},
        {"allow-b", {"allow-b", {"b"}, {}}},
        {"deny-b", {"deny-b", {}, {"b"}}},
    };
}

TEST(Capability, ResolvesEachPermissionIntoOneGrantPerCommand) {
    const Capability control{"control-only", {"control"}, {}, {"allow-a", "allow-b"}};
    auto grants = resolve_grants({control}, small_manifest());
    ASSERT_TRUE(grants.ok()) << grants.message();
    ASSERT_EQ(grants->allowed.size(), 2u);
    for (const auto& [command, list] : grants->allowed) {
        ASSERT_EQ(list.size(), 1u) << command;
        EXPECT_TRUE(list[0].local);
        // The patterns come from the capability, not from the permission, so both commands carry
        // the same window list and an empty web-view list.
        EXPECT_EQ(list[0].window_patterns, std::vector<std::string>{"control"});
        EXPECT_TRUE(list[0].webview_patterns.empty());
    }
    EXPECT_TRUE(grants->denied.empty());
}

TEST(Capability, DenyingPermissionGoesAmongTheDenied) {
    const Capability both{"both", {"*"}, {"main"}, {"allow-b", "deny-b"}};
    auto grants = resolve_grants({both}, small_manifest());
    ASSERT_TRUE(grants.ok());
    ASSERT_EQ(grants->denied.count("b"), 1u);
    EXPECT_EQ(grants->denied.at("b")[0].webview_patterns, std::vector<std::string>{"main"});
    // The denial does not remove the allowing grant: b is expected in both maps.
    EXPECT_EQ(grants->allowed.count("b"), 1u);
}

TEST(Capability, UnknownPermissionFailsTheBuild) {
    const Capability typo{"typo", {"control"}, {}, {"allow-a", "allow-c"}};
    auto grants = resolve_grants({typo}, small_manifest());
    ASSERT_FALSE(grants.ok());
    // The message must quote the unknown name, so that the failing build shows which permission to
    // correct; the valid allow-a before it does not save the result.
    EXPECT_NE(grants.message().find("\"allow-c\""), std::string::npos);
}

TEST(Capability, ReadsTheProgramCapabilityAndRefusesRemotePages) {
    auto control = read_capability(std::filesystem::path(MORV_APP_DIR) / "capabilities/local-auth-control.json");
    ASSERT_TRUE(control.ok()) << control.message();
    EXPECT_EQ(control->identifier, "local-auth-control");
    EXPECT_EQ(control->windows, std::vector<std::string>{"control"});
    EXPECT_TRUE(control->webviews.empty());
    // This count follows the capability file: adding or removing a permission there means changing
    // it here.
    EXPECT_EQ(control->permissions.size(), 12u);

    TestFolder folder;
    // All six expected keys are present, so the one entry under "remote" is what makes this file
    // fail.
    const auto remote = folder.write("remote.json", R"({"identifier": "remote", "description": "",
        "windows": ["cabinet"], "webviews": [], "remote": ["https://*.example"], "permissions": []})");
    EXPECT_FALSE(read_capability(remote).ok());
}

}  // namespace
}  // namespace morv::gen
