// morv_gen_context: turns the application's configuration, its permission and
// capability files and its frontend folder into the C++ source of the
// application context.
//
//   morv_gen_context --config app/morv.config.json --output generated_context.cpp
//                    --downloads-origin https://HOST --update-pubkey BASE64
//
// Any input that is wrong fails the build with a message on standard error.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings_check.h"
#include "capability.h"
#include "context_config.h"
#include "context_source.h"
#include "frontend_assets.h"
#include "permission_manifest.h"
#include "window_icon.h"

namespace {

using morv::fail;
using morv::Result;
using morv::Status;

const std::vector<std::string> kOptions = {"--config", "--output", "--downloads-origin", "--update-pubkey"};

Result<std::map<std::string, std::string>> read_arguments(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::find(kOptions.begin(), kOptions.end(), argv[i]) == kOptions.end()) {
            return fail(std::string("unknown option ") + argv[i]);
        }
        options[argv[i]] = argv[i + 1];
    }
    for (const auto& option : kOptions) {
        if (!options.contains(option)) return fail("missing option " + option);
    }
    if (argc % 2 == 0) return fail("every option takes one value");
    return options;
}

std::vector<std::filesystem::path> json_files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

Result<morv::GrantTable> read_grants(const morv::gen::ContextConfig& config, const std::filesystem::path& folder) {
    auto manifest = morv::gen::read_permission_manifest(json_files_in(folder / "permissions"));
    if (!manifest) return manifest.failure();
    std::vector<morv::gen::Capability> capabilities;
    for (const auto& name : config.capabilities) {
        auto capability = morv::gen::read_capability(folder / "capabilities" / (name + ".json"));
        if (!capability) return capability.failure();
        if (capability->identifier != name) {
            return fail("capabilities/" + name + ".json holds the capability \"" + capability->identifier + "\"");
        }
        capabilities.push_back(*capability);
    }
    return morv::gen::resolve_grants(capabilities, *manifest);
}

Result<std::filesystem::path> png_icon(const morv::gen::ContextConfig& config) {
    for (const auto& icon : config.icons) {
        if (icon.extension() == ".png") return icon;
    }
    return fail("the configuration has no PNG icon for the windows");
}

Result<morv::gen::ContextParts> build_parts(const std::map<std::string, std::string>& options) {
    const std::string& origin = options.at("--downloads-origin");
    const std::string& pubkey = options.at("--update-pubkey");
    auto host = morv::gen::downloads_host(origin);
    if (!host) return host.failure();
    if (auto checked = morv::gen::check_update_pubkey(pubkey); !checked) return checked.failure();

    morv::gen::Substitutions settings;
    settings.set("MORV_DOWNLOADS_ORIGIN", origin);
    settings.set("MORV_UPDATE_PUBKEY", pubkey);
    settings.set("DOWNLOADS_HOST", *host);

    const std::filesystem::path config_file = options.at("--config");
    auto config = morv::gen::read_context_config(config_file, settings);
    if (!config) return config.failure();
    auto frontend = morv::gen::build_frontend(config->page_folder, settings);
    if (!frontend) return frontend.failure();
    auto grants = read_grants(*config, config_file.parent_path());
    if (!grants) return grants.failure();
    auto icon_file = png_icon(*config);
    if (!icon_file) return icon_file.failure();
    auto icon = morv::gen::read_png_rgba(*icon_file);
    if (!icon) return icon.failure();

    return morv::gen::ContextParts{config->identity,   config->package,    config->content_security_policy,
                                   config->plugin_settings, *frontend, *grants, *icon};
}

// Leaves an unchanged file alone, so that nothing that depends on it is rebuilt.
Status write_if_changed(const std::filesystem::path& file, const std::string& text) {
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        if (in && old.str() == text) return morv::success();
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return fail("cannot write " + file.string());
    return morv::success();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        auto options = read_arguments(argc, argv);
        if (!options) {
            std::cerr << "morv_gen_context: " << options.message() << "\n";
            return 2;
        }
        auto parts = build_parts(*options);
        if (!parts) {
            std::cerr << "morv_gen_context: " << parts.message() << "\n";
            return 1;
        }
        if (auto written = write_if_changed(options->at("--output"), morv::gen::context_source(*parts)); !written) {
            std::cerr << "morv_gen_context: " << written.message() << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "morv_gen_context: " << error.what() << "\n";
        return 1;
    }
}
