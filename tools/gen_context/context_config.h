// The application's configuration file, with its build settings substituted.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/app_context.h"
#include "substitutions.h"

namespace morv::gen {

struct ContextConfig {
    AppIdentity identity;
    PackageInfo package;  // version: the product's version, parsed and written canonically
    std::string content_security_policy;  // the directives joined by "; "
    std::filesystem::path page_folder;
    std::vector<std::filesystem::path> icons;
    std::vector<std::string> capabilities;
    std::map<std::string, nlohmann::json> plugin_settings;
};

// Relative paths in the file are resolved against its folder; every icon and the
// page folder must exist. Placeholders in the plug-in settings'
// strings are substituted.
Result<ContextConfig> read_context_config(const std::filesystem::path& file, const Substitutions& settings);

}  // namespace morv::gen
