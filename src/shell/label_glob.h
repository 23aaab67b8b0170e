// Glob patterns over window and web-view labels, matched against the whole label,
// byte for byte and with letter case: "*" stands for any run of bytes (also none),
// "?" for any one byte, and "[...]" for one byte of a set of bytes and ranges
// ("[a-z0-9_]"; "[!...]" or "[^...]" for one byte outside the set; a "]" right
// after the opening bracket belongs to the set). A "[" without its closing "]"
// stands for itself.
#pragma once

#include <string_view>

namespace morv {

bool label_glob_matches(std::string_view pattern, std::string_view label) noexcept;

}  // namespace morv
