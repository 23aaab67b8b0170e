/*
 * Recognises Unicode white space and trims or splits UTF-8 text by it. Both text functions walk
 * forward one unit at a time, a decoded code point or a single undecodable byte, and return views
 * into the caller's text, which must outlive them.
 */
#include "common/unicode_space.h"

#include <algorithm>
#include <array>

#include "common/utf8.h"

namespace morv {
namespace {

// The members outside the two ranges that is_unicode_white_space tests first.
constexpr std::array<char32_t, 9> kSingles = {U' ',      U'\u0085', U'\u00A0', U'\u1680', U'\u2028',
                                              U'\u2029', U'\u202F', U'\u205F', U'\u3000'};

// One code point, or one byte that does not start a well-formed one.
struct Unit {
    std::size_t length;
    bool space;
};

Unit unit_at(std::string_view text, std::size_t offset) noexcept {
    const auto code_point = decode_utf8_at(text, offset);
    // A length of one moves the walk past a bad byte, and marking it as no space keeps it in the
    // output.
    if (!code_point) return {1, false};
    return {code_point->length, is_unicode_white_space(code_point->value)};
}

}  // namespace

bool is_unicode_white_space(char32_t c) noexcept {
    if (c >= U'\t' && c <= U'\r') return true;
    if (c >= U'\u2000' && c <= U'\u200A') return true;
    return std::find(kSingles.begin(), kSingles.end(), c) != kSingles.end();
}

std::string_view trim_unicode_white_space(std::string_view text) noexcept {
    // UTF-8 is decoded from the front, so one forward walk finds both ends.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Unit unit = unit_at(text, at);
        if (!unit.space) {
            // begin starts at the text's size, so the first non-space unit sets it and later ones
            // leave it, while end moves with each. For " a b " they finish at 1 and 4.
            begin = std::min(begin, at);
            end = at + unit.length;
        }
        at += unit.length;
    }
    // Text of white space alone leaves end at 0, so the result is empty.
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t part_begin = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Unit unit = unit_at(text, at);
        if (unit.space) {
            // Equal offsets mean a leading space or a further one in a run, which adds no part.
            if (at > part_begin) parts.push_back(text.substr(part_begin, at - part_begin));
            part_begin = at + unit.length;
        }
        at += unit.length;
    }
    if (text.size() > part_begin) parts.push_back(text.substr(part_begin));
    return parts;
}

}  // namespace morv
