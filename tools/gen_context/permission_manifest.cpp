#include "permission_manifest.h"

#include "input_json.h"

namespace morv::gen {

Result<PermissionManifest> read_permission_manifest(const std::vector<std::filesystem::path>& files) {
    try {
        PermissionManifest manifest;
        for (const auto& file : files) {
            const std::string where = file.filename().string();
            const auto manifest_file = object_with_keys(load_json_file(file), {"permissions"}, where);
            const auto& permissions = manifest_file.at("permissions");
            if (!permissions.is_array()) throw InputError(where + ".permissions: must be an array");
            for (const auto& entry : permissions) {
                object_with_keys(entry, {"identifier", "description", "allow", "deny"}, where + ".permissions[]");
                Permission permission{string_at(entry, "identifier", where), strings_at(entry, "allow", where),
                                      strings_at(entry, "deny", where)};
                if (!manifest.emplace(permission.identifier, permission).second) {
                    throw InputError(where + ": permission \"" + permission.identifier + "\" is defined twice");
                }
            }
        }
        return manifest;
    } catch (const InputError& error) {
        return fail(error.what());
    }
}

}  // namespace morv::gen
