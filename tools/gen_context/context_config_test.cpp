/*
 * Writes a configuration into a test folder, reads it back through read_context_config and
 * inspects the result. One test reads a valid configuration; the other changes a single value of
 * it per case and expects failure, so that each refusal has one cause.
 */
#include "context_config.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace morv::gen {
namespace {

// The valid starting point that both tests share. Its paths and its placeholder fit what the
// fixture's constructor sets up, so change the two together.
nlohmann::json valid_config() {
    return nlohmann::json::parse(R"({
      "product": {"name": "P", "version": "1.2.3", "identifier": "com.example.p"},
      "package": {"name": "P", "authors": "", "description": "d", "packageName": "p"},
      "pageFolder": "../page",
      "contentPolicy": ["default-src 'self'", "object-src 'none'"],
      "capabilities": ["c"],
      "icons": ["icons/icon.png"],
      "pluginSettings": {"updater": {"endpoints": ["@ORIGIN@/latest.json"], "allowDowngrades": false}}
    })");
}

class ContextConfigTest : public ::testing::Test {
protected:
    // The configuration is written into app/, so "../page" must lead to the page folder beside it
    // and "icons/icon.png" to a file below app/.
    ContextConfigTest() {
        folder.write("page/index.html", "<!doctype html>");
        folder.write("app/icons/icon.png", "png");
        settings.set("ORIGIN", "https://d.example");
    }

    // Each call writes the same app/config.json, so a case replaces the file of the one before.
    Result<ContextConfig> read(const nlohmann::json& config) {
        return read_context_config(folder.write("app/config.json", config.dump()), settings);
    }

    TestFolder folder;
    Substitutions settings;
};

TEST_F(ContextConfigTest, ReadsProductPolicyAndSubstitutedPluginSettings) {
    auto config = read(valid_config());
    ASSERT_TRUE(config.ok()) << config.message();
    EXPECT_EQ(config->identity.identifier, "com.example.p");
    EXPECT_EQ(config->package.version, "1.2.3");
    EXPECT_EQ(config->content_security_policy, "default-src 'self'; object-src 'none'");
    EXPECT_EQ(config->page_folder, folder.root() / "page");
    EXPECT_EQ(config->capabilities, std::vector<std::string>{"c"});
    const auto& updater = config->plugin_settings.at("updater");
    // The placeholder is replaced inside a longer string within a nested array:
    // "@ORIGIN@/latest.json" takes the value set in the constructor.
    EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({"https://d.example/latest.json"}));
    // The flag must come through as a boolean, not as text.
    EXPECT_TRUE(updater.at("allowDowngrades").is_boolean());
}

TEST_F(ContextConfigTest, RefusesWhatWouldGiveAWrongContext) {
    struct Case {
        const char* what;
        // Points at the value to change in the valid configuration.
        nlohmann::json::json_pointer pointer;
        nlohmann::json value;
    };
    const Case cases[] = {
        {"version that is no semantic version", "/product/version"_json_pointer, "0.6"},
        {"version with a leading v", "/product/version"_json_pointer, "v0.6.0"},
        {"policy directive holding two", "/contentPolicy/0"_json_pointer, "a; b"},
        {"missing page folder", "/pageFolder"_json_pointer, "../nowhere"},
        {"missing icon", "/icons/0"_json_pointer, "icons/none.png"},
        {"unknown key", "/unknown"_json_pointer, true},
        {"placeholder without value", "/pluginSettings/updater/pubkey"_json_pointer, "@PUBKEY@"},
        {"product name of another type", "/product/name"_json_pointer, 7},
    };
    for (const auto& c : cases) {
        auto config = valid_config();
        // Assigning through a pointer replaces an existing value or adds a missing member. That is
        // how "/unknown" and the updater's "pubkey" come into being; PUBKEY has no value in the
        // settings, so its placeholder cannot be filled.
        config[c.pointer] = c.value;
        EXPECT_FALSE(read(config).ok()) << c.what;
    }
}

}  // namespace
}  // namespace morv::gen
