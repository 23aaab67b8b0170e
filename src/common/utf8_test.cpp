/*
 * Checks decode_utf8_at and to_valid_utf8 against tables of byte strings written out by hand. The
 * DecodeUtf8 tests call the decoder directly, on both sides of the limits it enforces. The
 * ToValidUtf8 tests run whole strings through the conversion, which walks them with the same
 * decoding step, and compare the output byte for byte.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(DecodeUtf8, WellFormedSequences) {
    struct Case {
        std::string_view text;
        char32_t value;
        std::size_t length;
    };
    // The NUL row needs its explicit length: built from a bare literal, the view would be empty
    // and offset 0 would lie outside it. In the last row D0 carries 0x10 and 9F carries 0x1F, so
    // the value is 0x10 << 6 | 0x1F = 0x41F, and the length of 2 leaves "rest" unread.
    const Case cases[] = {
        {std::string_view("\0", 1), 0, 1},
        {"A", U'A', 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xD0\x9F" "rest", 0x41F, 2},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_utf8_at(c.text, 0);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(decoded->value, c.value);
        EXPECT_EQ(decoded->length, c.length);
    }
    // Starts in the middle of the text: E2 carries 2, then 82 and AC add 02 and 2C, which gives
    // 0x20AC.
    const auto second = decode_utf8_at("a\xE2\x82\xAC", 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value, 0x20ACu);
}

TEST(DecodeUtf8, RefusesIllFormedSequences) {
    // Several rows sit just past an accepted limit: ED A0 80 would be U+D800, the value after
    // U+D7FF above, and F4 90 80 80 would be 0x110000.
    for (std::string_view text : {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",
                                  "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
                                  "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xC2", "\xE2\x82", "\xF0\x9F\x98",
                                  "\xE2\x28\xA1", "\xC2\x41"}) {
        EXPECT_FALSE(decode_utf8_at(text, 0)) << testing::PrintToString(text);
    }
}


struct Utf8Case {
    std::string_view input;
    std::string_view expected;
};

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(ToValidUtf8, KeepsWellFormedTextAndReplacesEachMaximalInvalidSubsequence) {
    const Utf8Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xA9", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xA9"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\x80", fffd},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong NUL
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xE2\x82", fffd},                                      // truncated at the end
        {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},                     // broken by an ASCII byte
        {"\xF0\x9F\x92\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},         // broken by a new sequence
        {"\xF8\x88\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.input), c.expected) << testing::PrintToString(std::string(c.input));
    }
}

TEST(ToValidUtf8, KeepsNulBytes) {
    // The length of 3 keeps the bytes from the NUL on, where a constructor given the bare literal
    // would stop.
    const std::string input("a\0b", 3);
    EXPECT_EQ(to_valid_utf8(input), input);
}

}  // namespace
}  // namespace morv
