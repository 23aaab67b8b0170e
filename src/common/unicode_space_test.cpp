/*
 * Pins down the white-space set and the trimming and splitting built on it. Non-ASCII text is
 * written as raw UTF-8 bytes, so multi-byte spaces, lone bytes and truncated sequences can be
 * mixed.
 */
#include "common/unicode_space.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(UnicodeWhiteSpace, IsExactlyTheListedSet) {
    // Covers the single members plus both ends and inner points of the ranges U+0009 to U+000D and
    // U+2000 to U+200A.
    const char32_t members[] = {U'\t',     U'\n',     U'\v',     U'\f',     U'\r',     U' ',      U'\u0085',
                                U'\u00A0', U'\u1680', U'\u2000', U'\u2005', U'\u200A', U'\u2028', U'\u2029',
                                U'\u202F', U'\u205F', U'\u3000'};
    for (char32_t c : members) EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
    // Includes close neighbours of members, such as 0x84 and 0x86 around U+0085, so a range that
    // is one too wide fails.
    const char32_t others[] = {0,        U'\b',     0x0E,      0x1C,      0x1F,      U'!',      U'a',
                               0x84,     0x86,      U'\u00A1', U'\u180E', U'\u1FFF', U'\u200B', U'\u2027',
                               U'\u202A', U'\u205E', U'\u2060', U'\u3001', U'\uFEFF', U'\U0001F600'};
    for (char32_t c : others) EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
}

TEST(UnicodeWhiteSpace, TrimsCodePointsAtBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"key", "key"},
        {"  key \n", "key"},
        {"\xC2\xA0key\xE3\x80\x80", "key"},                        // U+00A0, U+3000
        {"\xE2\x80\x83k e\xE2\x80\x83y\xE2\x80\xA8", "k e\xE2\x80\x83y"},  // U+2003 inside stays
        {"x\xC2\x85", "x"},                                        // U+0085
        {"x\x85", "x\x85"},                                        // a lone byte 0x85 is no character
        {"\xC3\xA0", "\xC3\xA0"},                                  // U+00E0 ends with the byte 0xA0
        {"\xE2\x80\x8B" "key", "\xE2\x80\x8B" "key"},              // U+200B is not white space
        {"\xC2 ", "\xC2"},                                         // truncated sequence stays
        {"\v\fkey\v\f", "key"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << c.text;
}

TEST(UnicodeWhiteSpace, SplitsAtRunsWithoutEmptyParts) {
    using Parts = std::vector<std::string_view>;
    EXPECT_EQ(split_unicode_white_space("GET /callback?code=x HTTP/1.1"),
              (Parts{"GET", "/callback?code=x", "HTTP/1.1"}));
    // Spaces at the ends and the double tab must leave no empty parts, and U+00A0 splits like a
    // plain space.
    EXPECT_EQ(split_unicode_white_space("  GET\t\t/\xC2\xA0HTTP/1.1\r"), (Parts{"GET", "/", "HTTP/1.1"}));
    // The literal is broken before "b" because the hexadecimal escape would take that letter in as
    // another digit.
    EXPECT_EQ(split_unicode_white_space("a\xE3\x80\x80\xE2\x80\x82" "b"), (Parts{"a", "b"}));
    // The byte 0xA0 is the tail of U+00E0 here, so a search by bytes would split wrongly.
    EXPECT_EQ(split_unicode_white_space("\xC3\xA0\xC3\xA0"), (Parts{"\xC3\xA0\xC3\xA0"}));
    EXPECT_EQ(split_unicode_white_space(" \n "), Parts{});
    EXPECT_EQ(split_unicode_white_space(""), Parts{});
}

}  // namespace
}  // namespace morv
