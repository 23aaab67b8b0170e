/*
 * Merges the window and web-view patterns of all allowing grants into one set, which sorts them
 * and drops repeats; denied grants are not read.
 */
#include "command_channel_labels.h"

#include <set>

namespace morv::gen {

std::vector<std::string> command_channel_labels(const GrantTable& grants) {
    std::set<std::string> patterns;
    for (const auto& [command, command_grants] : grants.allowed) {
        for (const auto& grant : command_grants) {
            patterns.insert(grant.window_patterns.begin(), grant.window_patterns.end());
            patterns.insert(grant.webview_patterns.begin(), grant.webview_patterns.end());
        }
    }
    return {patterns.begin(), patterns.end()};
}

}  // namespace morv::gen
