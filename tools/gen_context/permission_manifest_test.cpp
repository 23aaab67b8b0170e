#include "permission_manifest.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace morv::gen {
namespace {

const std::vector<std::string> kCommands = {
    "auth_status",       "desktop_status",        "hide_windows", "native_login",
    "native_logout",     "native_resume",         "notification_test", "notifications_enabled",
    "update_check",      "update_download",       "update_install",    "update_status",
};

std::string kebab(std::string name) {
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

TEST(PermissionManifest, ProgramManifestAllowsAndDeniesEachCommandAlone) {
    auto manifest = read_permission_manifest({std::filesystem::path(MORV_APP_DIR) / "permissions/commands.json"});
    ASSERT_TRUE(manifest.ok()) << manifest.message();
    EXPECT_EQ(manifest->size(), 24u);
    for (const auto& command : kCommands) {
        const auto allow = manifest->find("allow-" + kebab(command));
        const auto deny = manifest->find("deny-" + kebab(command));
        ASSERT_NE(allow, manifest->end()) << command;
        ASSERT_NE(deny, manifest->end()) << command;
        EXPECT_EQ(allow->second.allow, std::vector<std::string>{command});
        EXPECT_TRUE(allow->second.deny.empty());
        EXPECT_TRUE(deny->second.allow.empty());
        EXPECT_EQ(deny->second.deny, std::vector<std::string>{command});
    }
}

TEST(PermissionManifest, RefusesDuplicatesAndUnknownKeys) {
    TestFolder folder;
    const auto one = R"({"permissions": [{"identifier": "allow-x", "description": "", "allow": ["x"], "deny": []}]})";
    const auto a = folder.write("a.json", one);
    const auto b = folder.write("b.json", one);
    auto duplicate = read_permission_manifest({a, b});
    ASSERT_FALSE(duplicate.ok());
    EXPECT_NE(duplicate.message().find("allow-x"), std::string::npos);

    const auto scoped = folder.write(
        "c.json", R"({"permissions": [{"identifier": "allow-y", "description": "", "allow": ["y"], "deny": [],
                                        "scope": {"allow": ["*"]}}]})");
    EXPECT_FALSE(read_permission_manifest({scoped}).ok());
}

}  // namespace
}  // namespace morv::gen
