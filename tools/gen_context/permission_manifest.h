// The program's permission manifest: named rules that allow or deny commands.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"

namespace morv::gen {

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // command names
    std::vector<std::string> deny;
};

using PermissionManifest = std::map<std::string, Permission>;

// Reads the permissions of every file, in the order given. An identifier that
// two permissions share fails.
Result<PermissionManifest> read_permission_manifest(const std::vector<std::filesystem::path>& files);

}  // namespace morv::gen
