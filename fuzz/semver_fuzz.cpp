// The SemVer reader: a version writes and reads back equal and of equal
// precedence, and a space, which the grammar never allows, keeps any text refused.
#include <compare>
#include <string>

#include "common/semver.h"
#include "fuzz_check.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = morv::fuzz::input_text(data, size);
    if (const auto version = morv::parse_semver(text)) {
        const auto again = morv::parse_semver(morv::to_string(*version));
        require(again == version, "a version writes and reads back equal");
        require(morv::compare_precedence(*again, *version) == std::strong_ordering::equal,
                "a version has the precedence of itself");
    }
    require(!morv::parse_semver(std::string(text) + ' '), "a space at the end is refused");
    return 0;
}
