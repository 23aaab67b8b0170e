// UTF-8 (RFC 3629: no overlong forms, no surrogates, at most U+10FFFF): decoding
// one code point, and making any bytes valid text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

struct Utf8CodePoint {
    char32_t value;
    std::size_t length;  // bytes, 1 to 4
};

// The code point that starts at `offset`, or none when the bytes there are not
// well-formed UTF-8. `offset` must be less than the text's size.
std::optional<Utf8CodePoint> decode_utf8_at(std::string_view text, std::size_t offset) noexcept;

// Returns `bytes` with each maximal invalid subsequence replaced by U+FFFD, as the
// Encoding Standard's UTF-8 decoder does. A leading byte-order mark is kept.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace morv
