/*
 * Reads capability files and spreads their permissions over a table keyed by command. A capability
 * names permissions, the manifest turns each name into allowed and denied commands, and each such
 * command receives the capability's window and web-view patterns.
 */
#include "capability.h"

#include "input_json.h"

namespace morv::gen {

Result<Capability> read_capability(const std::filesystem::path& file) {
    try {
        const std::string where = file.filename().string();
        const auto capability = object_with_keys(
            load_json_file(file), {"identifier", "description", "windows", "webviews", "remote", "permissions"}, where);
        if (!strings_at(capability, "remote", where).empty()) {
            throw InputError(where + ".remote: remote pages are granted nothing");
        }
        return Capability{string_at(capability, "identifier", where), strings_at(capability, "windows", where),
                          strings_at(capability, "webviews", where), strings_at(capability, "permissions", where)};
    } catch (const InputError& error) {
        return fail(error.what());
    }
}

Result<GrantTable> resolve_grants(const std::vector<Capability>& capabilities, const PermissionManifest& manifest) {
    GrantTable table;
    for (const auto& capability : capabilities) {
        // One grant is built per capability and copied to each command its permissions name. Two
        // permissions that allow the same command therefore add two equal grants.
        const CommandGrant grant{true, capability.windows, capability.webviews};
        for (const auto& name : capability.permissions) {
            auto permission = manifest.find(name);
            if (permission == manifest.end()) {
                return fail("capability \"" + capability.identifier + "\": unknown permission \"" + name + "\"");
            }
            // Allowing and denying entries are both recorded and neither cancels the other here,
            // so a command can stand in both maps.
            for (const auto& command : permission->second.allow) table.allowed[command].push_back(grant);
            for (const auto& command : permission->second.deny) table.denied[command].push_back(grant);
        }
    }
    return table;
}

}  // namespace morv::gen
