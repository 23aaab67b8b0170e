/*
 * Decides whether a package address is exactly the one expected for a given version and target.
 * The target selects a file suffix, the version must be a plain release, and the path is rebuilt
 * from both and compared as a whole with the address's path.
 */
#include "updates/allowed_update_url.h"

#include <optional>
#include <string>

#include "common/semver.h"

namespace morv {
namespace {

struct TargetSuffix {
    std::string_view target;
    std::string_view suffix;
};

constexpr TargetSuffix kTargetSuffixes[] = {
    {"windows-x86_64", "windows-x64-setup.exe"},
    {"darwin-aarch64", "macos-arm64.app.tar.gz"},
};

// The match is exact and case-sensitive; an unknown or empty target gives nothing, which refuses
// the address.
std::optional<std::string_view> suffix_of(std::string_view target) {
    for (const auto& entry : kTargetSuffixes) {
        if (entry.target == target) return entry.suffix;
    }
    return std::nullopt;
}

bool is_plain_release(std::string_view version) {
    const auto parsed = parse_semver(version);
    return parsed && parsed->pre_release.empty() && parsed->build.empty();
}

// The version text goes in twice, as folder and in the file name, so an address naming 0.7.0 in
// one and 0.7.1 in the other cannot match.
std::string allowed_path(std::string_view version, std::string_view suffix) {
    std::string path = "/releases/";
    path.append(version).append("/MORV-Desktop-").append(version).append("-").append(suffix);
    return path;
}

}  // namespace

bool is_allowed_update_url(const Url& url, std::string_view version, std::string_view target,
                           std::string_view downloads_origin) {
    const auto suffix = suffix_of(target);
    // The suffix is tested first because the last comparison dereferences it. Query and fragment
    // are tested for presence, so even a bare "?" or "#" is refused.
    return suffix && is_plain_release(version) && url.origin() == downloads_origin && url.username().empty() &&
           url.password().empty() && !url.query() && !url.fragment() && url.pathname() == allowed_path(version, *suffix);
}

}  // namespace morv
