#include "context/generated_context.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "common/build_settings.h"
#include "common/crypto.h"
#include "common/semver.h"
#include "common/url.h"
#include "shell/admission.h"
#include "shell/asset_server.h"
#include "shell/global_api_script.h"
#include "shell/local_origin.h"

namespace morv {
namespace {

std::string brotli_decompress(std::span<const std::uint8_t> compressed) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buffer[4096];
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(decoder);
    EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(available_in, 0u);
    return out;
}

std::string read_source_file(const std::string& name) {
    std::ifstream in(std::string(MORV_FRONTEND_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command channel as the shell names it (shell/local_origin.h).
const std::string kIpcSources = "morvcmd: http://morvcmd.localhost https://morvcmd.localhost";

// The eight directives of the configured policy, with these sources in script-src.
std::string policy_with_script_sources(const std::string& sources) {
    return "default-src 'self'; script-src " + sources + "; style-src 'self'; connect-src " + kIpcSources +
           "; object-src 'none'; base-uri 'none'; frame-src 'none'; frame-ancestors 'none'";
}

class GeneratedContext : public ::testing::Test {
protected:
    // The page file as served, or an empty text after a failure.
    std::string asset(std::string_view key) const {
        for (const auto& entry : context.assets.assets) {
            if (entry.key == key) return brotli_decompress(entry.compressed);
        }
        ADD_FAILURE() << "no asset " << key;
        return {};
    }

    const AppContext context = create_generated_context(embedded_asset_table());
};

TEST_F(GeneratedContext, IdentityAndPackageInformation) {
    EXPECT_EQ(context.identity.product_name, "MORV Preview");
    EXPECT_EQ(context.identity.version, "0.6.0");
    EXPECT_EQ(context.identity.identifier, "com.morv.desktop");
    EXPECT_EQ(context.package.name, "MORV Preview");
    EXPECT_EQ(context.package.authors, "");
    EXPECT_EQ(context.package.description, "MORV isolated desktop shell evaluation");
    EXPECT_EQ(context.package.package_name, "morv-desktop-poc");

    auto version = parse_semver(context.package.version);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, (SemVer{0, 6, 0, {}, {}}));
    EXPECT_EQ(compare_precedence(*parse_semver("0.6.1"), *version), std::strong_ordering::greater);
    EXPECT_EQ(compare_precedence(*parse_semver("0.6.0"), *version), std::strong_ordering::equal);
}

TEST_F(GeneratedContext, PolicyIsTheEightDirectivesInOrder) {
    EXPECT_EQ(std::string(kIpcScheme) + ": http://" + std::string(kIpcPseudoHost) + " https://" +
                  std::string(kIpcPseudoHost),
              kIpcSources);
    EXPECT_EQ(context.content_security_policy, policy_with_script_sources("'self'"));
}

TEST_F(GeneratedContext, AssetTableHoldsThePageFilesAndTheScriptHash) {
    std::set<std::string> keys;
    for (const auto& entry : context.assets.assets) keys.insert(entry.key);
    EXPECT_EQ(keys, (std::set<std::string>{"/control.js", "/index.html", "/style.css"}));

    const std::string script = asset("/control.js");
    EXPECT_EQ(script, read_source_file("control.js"));
    EXPECT_EQ(asset("/style.css"), read_source_file("style.css"));
    const auto digest = sha256(script);
    ASSERT_EQ(context.assets.script_hashes.size(), 1u);
    EXPECT_EQ(context.assets.script_hashes[0], "'sha256-" + base64_encode(digest) + "'");
    EXPECT_EQ(context.assets.script_hashes[0].size(), 53u);

    ASSERT_EQ(context.assets.page_script_hashes.size(), 1u);
    EXPECT_TRUE(context.assets.page_script_hashes.at("/index.html").empty());
    EXPECT_TRUE(context.assets.style_hashes.empty());
    EXPECT_TRUE(context.assets.page_style_hashes.empty());
}

TEST_F(GeneratedContext, ContextKeepsTheAssetTableItWasGiven) {
    const AssetTable table = embedded_asset_table();
    ASSERT_EQ(context.assets.assets.size(), table.assets.size());
    for (std::size_t i = 0; i < table.assets.size(); ++i) {
        EXPECT_EQ(context.assets.assets[i].key, table.assets[i].key);
        EXPECT_EQ(context.assets.assets[i].compressed.data(), table.assets[i].compressed.data());
    }
}

TEST_F(GeneratedContext, PageFooterNamesTheDownloadsHost) {
    const auto origin = parse_url(build::kDownloadsOrigin);
    ASSERT_TRUE(origin.has_value());
    const std::string page = asset("/index.html");
    EXPECT_NE(page.find("Установщики и сведения об обновлениях — на " + origin->hostname() + ".</footer>"),
              std::string::npos);
    EXPECT_EQ(page.find('@'), std::string::npos);
}

TEST_F(GeneratedContext, PluginSettingsHoldExactlyTheTwoEntries) {
    EXPECT_EQ(context.plugin_settings.size(), 2u);
    EXPECT_EQ(context.plugin_setting("notification"), nullptr);
    EXPECT_EQ(context.plugin_setting("Updater"), nullptr);

    const nlohmann::json* distribution = context.plugin_setting("desktopDistribution");
    ASSERT_NE(distribution, nullptr);
    EXPECT_EQ(*distribution, (nlohmann::json{
                                 {"channel", "preview"},
                                 {"enabled", true},
                                 {"origin", std::string(build::kDownloadsOrigin)},
                             }));
    EXPECT_TRUE(distribution->at("enabled").is_boolean());

    const nlohmann::json* updater = context.plugin_setting("updater");
    ASSERT_NE(updater, nullptr);
    ASSERT_TRUE(updater->is_object());
    EXPECT_EQ(updater->size(), 5u);
    EXPECT_TRUE(updater->at("allowDowngrades").is_boolean());
    EXPECT_EQ(updater->at("allowDowngrades"), false);
    EXPECT_EQ(updater->at("endpoints"),
              nlohmann::json::array({std::string(build::kDownloadsOrigin) + "/updates/preview/latest.json"}));
    EXPECT_TRUE(updater->at("pubkey").is_string());
    EXPECT_EQ(updater->at("pubkey"), std::string(build::kUpdatePubkey));
    // A minisign public-key file: a comment line, then the key line of 42 bytes
    // (algorithm "Ed", 8-byte key id, 32-byte key) in base64.
    const std::optional<std::vector<unsigned char>> key_file =
        base64_decode(updater->at("pubkey").get<std::string>());
    ASSERT_TRUE(key_file.has_value());
    const std::string key_text(key_file->begin(), key_file->end());
    ASSERT_TRUE(key_text.starts_with("untrusted comment: "));
    const std::size_t line_end = key_text.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    std::string key_line = key_text.substr(line_end + 1);
    if (key_line.ends_with('\n')) key_line.pop_back();
    const std::optional<std::vector<unsigned char>> key = base64_decode(key_line);
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 42u);
    EXPECT_EQ(std::string(key->begin(), key->begin() + 2), "Ed");
    EXPECT_NE(updater->at("pubkey"), std::string(build::kQaPubkey));
    EXPECT_TRUE(updater->at("requireSignedVersion").is_boolean());
    EXPECT_EQ(updater->at("requireSignedVersion"), true);
    EXPECT_EQ(updater->at("windows"), (nlohmann::json{{"installMode", "basicUi"}}));
}

TEST_F(GeneratedContext, GrantsTheTwelveCommandsToTheControlWindowOnly) {
    const std::set<std::string> commands = {
        "auth_status",   "desktop_status",  "hide_windows",   "native_login",
        "native_logout", "native_resume",   "notification_test", "notifications_enabled",
        "update_check",  "update_download", "update_install", "update_status",
    };
    std::set<std::string> granted;
    for (const auto& [command, grants] : context.grants.allowed) {
        granted.insert(command);
        ASSERT_EQ(grants.size(), 1u) << command;
        EXPECT_TRUE(grants[0].local) << command;
        EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"control"}) << command;
        EXPECT_TRUE(grants[0].webview_patterns.empty()) << command;
    }
    EXPECT_EQ(granted, commands);
    EXPECT_TRUE(context.grants.denied.empty());
    // Only the control window's web view gets the message handler; the cabinet's does not.
    EXPECT_EQ(context.command_channel_labels, std::vector<std::string>{"control"});
}

TEST_F(GeneratedContext, GlobalApiScriptsAndWindowIcon) {
    EXPECT_EQ(context.global_api_scripts,
              (std::vector<std::string>{std::string(kShellApiScript), std::string(kNotificationApiScript),
                                        std::string(kUpdaterApiScript)}));

    ASSERT_TRUE(context.default_window_icon.has_value());
    const RgbaImage& icon = *context.default_window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
    // The rounded square leaves the corner transparent and fills the middle.
    EXPECT_EQ(icon.pixels[3], 0);
    EXPECT_EQ(icon.pixels[(16 * 32 + 16) * 4 + 3], 0xff);
}

TEST_F(GeneratedContext, ServesThePageWithThePolicyThatAdmitsItsScript) {
    const std::string served_policy = policy_with_script_sources("'self' " + context.assets.script_hashes.at(0));

    for (std::string_view path : {"/index.html", "/", "", "/index", "/missing", "/missing/"}) {
        auto page = serve_asset(context, path);
        ASSERT_TRUE(page.has_value()) << path;
        EXPECT_EQ(std::string(page->body.begin(), page->body.end()), asset("/index.html")) << path;
        EXPECT_EQ(page->content_security_policy, served_policy) << path;
    }
    for (std::string_view path : {"/style.css", "/control.js"}) {
        auto file = serve_asset(context, path);
        ASSERT_TRUE(file.has_value()) << path;
        EXPECT_FALSE(file->content_security_policy.has_value()) << path;
    }
}

TEST_F(GeneratedContext, AdmitsTheTwelveCommandsFromTheLocalControlWindowAlone) {
    struct Case {
        std::string_view command;
        std::string_view window;
        bool local;
        bool admitted;
    };
    const Case cases[] = {
        {"auth_status", "control", true, true},
        {"update_install", "control", true, true},
        {"notifications_enabled", "control", true, true},
        {"auth_status", "cabinet", true, false},
        {"auth_status", "control", false, false},
        {"auth_status", "Control", true, false},
        {"auth_status", "control2", true, false},
        {"auth-status", "control", true, false},
        {"auth_statuz", "control", true, false},
        {"Auth_status", "control", true, false},
        {"auth_status ", "control", true, false},
        {"notification:show", "control", true, false},
        {"updater:check", "control", true, false},
    };
    for (const auto& c : cases) {
        const Status admitted = admit_call(context.grants, c.command, c.window, c.window, c.local,
                                           c.local ? "" : "https://account.morv.example:18443/app/");
        EXPECT_EQ(admitted.ok(), c.admitted) << c.command << " from " << c.window;
        if (!c.admitted && !admitted.ok()) {
            EXPECT_EQ(admitted.message(), "Command " + std::string(c.command) + " not allowed by ACL");
        }
    }
}

}  // namespace
}  // namespace morv
