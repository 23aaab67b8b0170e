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

// What starts at `offset`: a code point (`valid`), or the maximal subpart of an
// ill-formed sequence. `length` is at least 1. `offset` must be less than the
// text's size.
struct Utf8Step {
    bool valid;
    std::size_t length;
};
Utf8Step utf8_step_at(std::string_view text, std::size_t offset) noexcept;

// Appends `bytes` to `out` with each maximal invalid subsequence replaced by
// U+FFFD, as the Encoding Standard's UTF-8 decoder does. A leading byte-order mark
// is kept. `Text` is any string type with append(std::string_view).
template <class Text>
void append_valid_utf8(Text& out, std::string_view bytes) {
    constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = utf8_step_at(bytes, at);
        out.append(step.valid ? bytes.substr(at, step.length) : kReplacementCharacter);
        at += step.length;
    }
}

// `bytes` made valid as append_valid_utf8 does.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace morv
