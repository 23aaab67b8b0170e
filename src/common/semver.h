// Semantic Versioning 2.0.0.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, none for a release
    std::vector<std::string> build;        // build metadata identifiers

    // Same text in every part, build metadata included.
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// The full grammar, strictly: no leading "v" (callers strip it), no leading zeros
// in numeric identifiers, no empty identifiers. Major, minor and patch must fit
// in 64 bits.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

std::string to_string(const SemVer& version);

}  // namespace morv
