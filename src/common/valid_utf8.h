// Bytes read as UTF-8 text, with every invalid sequence replaced.
#pragma once

#include <string>
#include <string_view>

namespace morv {

// Returns `bytes` with each maximal invalid subsequence replaced by U+FFFD, as the
// Encoding Standard's UTF-8 decoder does. A leading byte-order mark is kept.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace morv
