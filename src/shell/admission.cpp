#include "shell/admission.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "shell/label_glob.h"

namespace morv {
namespace {

using GrantsByCommand = std::map<std::string, std::vector<CommandGrant>>;

const std::vector<CommandGrant>& grants_of(const GrantsByCommand& table, std::string_view command) {
    static const std::vector<CommandGrant> kNone;
    auto found = table.find(std::string(command));
    return found == table.end() ? kNone : found->second;
}

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns,
                               [&](const std::string& pattern) { return label_glob_matches(pattern, label); });
}

}  // namespace

Status admit_call(const GrantTable& grants, std::string_view command, std::string_view window_label,
                  std::string_view webview_label, bool local_origin, std::string_view /*remote_url*/) {
    Failure refused = fail("Command " + std::string(command) + " not allowed by ACL");
    // A grant for remote pages would need an address pattern, which grants do not have.
    if (!local_origin) return refused;

    if (std::ranges::any_of(grants_of(grants.denied, command), &CommandGrant::local)) return refused;
    const bool admitted = std::ranges::any_of(grants_of(grants.allowed, command), [&](const CommandGrant& grant) {
        return grant.local && (any_pattern_matches(grant.window_patterns, window_label) ||
                               any_pattern_matches(grant.webview_patterns, webview_label));
    });
    if (!admitted) return refused;
    return success();
}

}  // namespace morv
