// The Unicode White_Space set and trimming by it, on UTF-8 text. Bytes that are
// not valid UTF-8 are never white space.
#pragma once

#include <string_view>
#include <vector>

namespace morv {

// Tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t code_point) noexcept;

// Removes white-space code points from both ends.
std::string_view trim_unicode_white_space(std::string_view text) noexcept;

// Splits at runs of white space; there are no empty parts.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

}  // namespace morv
