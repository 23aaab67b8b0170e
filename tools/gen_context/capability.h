// Capabilities, and their resolution into the grant table that the shell's
// admission check reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "permission_manifest.h"
#include "shell/app_context.h"

namespace morv::gen {

// A set of permissions granted to windows and web views by label pattern, for
// local pages only.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;   // glob patterns over labels
    std::vector<std::string> webviews;
    std::vector<std::string> permissions;
};

// Remote addresses are refused: the program grants nothing to remote pages.
Result<Capability> read_capability(const std::filesystem::path& file);

// Each command that a permission of a capability allows gets one grant, local,
// with the capability's patterns; each command that one denies gets such a grant
// among the denied. A permission that the manifest lacks fails.
Result<GrantTable> resolve_grants(const std::vector<Capability>& capabilities, const PermissionManifest& manifest);

}  // namespace morv::gen
