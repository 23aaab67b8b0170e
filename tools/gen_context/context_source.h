// The generated C++ source of the application context: every value as a
// compiled-in constant.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend_assets.h"
#include "shell/app_context.h"

namespace morv::gen {

struct ContextParts {
    AppIdentity identity;
    PackageInfo package;
    std::string content_security_policy;
    std::map<std::string, nlohmann::json> plugin_settings;
    BuiltFrontend frontend;
    GrantTable grants;
    RgbaImage window_icon;
};

// Defines embedded_asset_table() and create_generated_context() of
// context/generated_context.h.
std::string context_source(const ContextParts& parts);

}  // namespace morv::gen
