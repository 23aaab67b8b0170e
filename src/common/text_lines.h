// Splitting text into lines.
#pragma once

#include <string_view>
#include <vector>

namespace morv {

// The lines of `text` without their ends: each line ends at LF, and a CR that
// ends a line belongs to its end. A last line end is optional; no empty line
// follows it.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace morv
