// The application context: the program's whole configuration, generated at
// build time and compiled in. The shell owns it once it is built.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/tray.h"

namespace morv {

struct AppIdentity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct PackageInfo {
    std::string name;
    std::string version;  // canonical semantic-version text, checked when the context is built
    std::string authors;
    std::string description;
    std::string package_name;
};

struct EmbeddedAsset {
    std::string key;                          // "/index.html"
    std::span<const std::uint8_t> compressed;  // Brotli
};

struct AssetTable {
    std::vector<EmbeddedAsset> assets;
    std::vector<std::string> script_hashes;  // for every page: "'sha256-…'"
    std::map<std::string, std::vector<std::string>> page_script_hashes;
    std::vector<std::string> style_hashes;
    std::map<std::string, std::vector<std::string>> page_style_hashes;
};

// One grant of a command: where a call may come from.
struct CommandGrant {
    bool local = true;                        // local pages only; remote pages have no grant
    std::vector<std::string> window_patterns;  // glob patterns over window labels
    std::vector<std::string> webview_patterns;
};

struct GrantTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
};

struct AppContext {
    AppIdentity identity;
    PackageInfo package;
    std::string content_security_policy;
    std::map<std::string, nlohmann::json> plugin_settings;
    AssetTable assets;
    std::vector<std::string> global_api_scripts;  // added to every page, in this order
    GrantTable grants;
    // Label patterns of the windows whose web views get the command channel: those
    // that an allowing grant names. Pages of other windows have nothing to post to.
    std::vector<std::string> command_channel_labels;
    std::optional<RgbaImage> default_window_icon;

    const nlohmann::json* plugin_setting(const std::string& plugin) const {
        auto found = plugin_settings.find(plugin);
        return found == plugin_settings.end() ? nullptr : &found->second;
    }
};

}  // namespace morv
