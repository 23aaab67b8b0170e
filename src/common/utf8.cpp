#include "common/utf8.h"

namespace morv {
namespace {

// A lead byte of a well-formed sequence: its length, the bits it carries and the
// bounds of the byte after it (later continuation bytes are 80..BF). These
// bounds are what rule out overlong forms, surrogates and values above U+10FFFF.
struct LeadByte {
    std::size_t length;
    char32_t bits;
    unsigned char lower;
    unsigned char upper;
};

std::optional<LeadByte> lead_byte(unsigned char byte) noexcept {
    if (byte >= 0xC2 && byte <= 0xDF) return LeadByte{2, byte & 0x1Fu, 0x80, 0xBF};
    if (byte == 0xE0) return LeadByte{3, byte & 0x0Fu, 0xA0, 0xBF};
    if (byte == 0xED) return LeadByte{3, byte & 0x0Fu, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return LeadByte{3, byte & 0x0Fu, 0x80, 0xBF};
    if (byte == 0xF0) return LeadByte{4, byte & 0x07u, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return LeadByte{4, byte & 0x07u, 0x80, 0xBF};
    if (byte == 0xF4) return LeadByte{4, byte & 0x07u, 0x80, 0x8F};
    return std::nullopt;
}

// What starts at `offset`: a code point, or no value and the length of the
// maximal subpart of an ill-formed sequence (at least 1).
struct Utf8Decoded {
    std::optional<char32_t> value;
    std::size_t length;
};

Utf8Decoded step_at(std::string_view text, std::size_t offset) noexcept {
    const auto first = static_cast<unsigned char>(text[offset]);
    if (first < 0x80) return {first, 1};
    const std::optional<LeadByte> lead = lead_byte(first);
    if (!lead) return {std::nullopt, 1};
    char32_t value = lead->bits;
    unsigned char lower = lead->lower;
    unsigned char upper = lead->upper;
    for (std::size_t i = 1; i < lead->length; ++i) {
        if (offset + i >= text.size()) return {std::nullopt, i};
        const auto next = static_cast<unsigned char>(text[offset + i]);
        if (next < lower || next > upper) return {std::nullopt, i};
        value = (value << 6) | (next & 0x3Fu);
        lower = 0x80;
        upper = 0xBF;
    }
    return {value, lead->length};
}

}  // namespace

std::optional<Utf8CodePoint> decode_utf8_at(std::string_view text, std::size_t offset) noexcept {
    const Utf8Decoded step = step_at(text, offset);
    if (!step.value) return std::nullopt;
    return Utf8CodePoint{*step.value, step.length};
}

Utf8Step utf8_step_at(std::string_view text, std::size_t offset) noexcept {
    const Utf8Decoded step = step_at(text, offset);
    return {step.value.has_value(), step.length};
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_valid_utf8(out, bytes);
    return out;
}

}  // namespace morv
