/*
 * Runs to_valid_utf8 over a table of well-formed, malformed and truncated inputs and compares the
 * results byte for byte, then checks separately that a NUL byte passes through.
 */
#include "common/valid_utf8.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

struct Utf8Case {
    std::string_view input;
    std::string_view expected;
};

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachMaximalInvalidSubsequence) {
    const std::string r(fffd);
    // The number of replacements matters as much as their presence: E0 80 80 gives three, because
    // 80 is outside the A0..BF that E0 allows and neither 80 can lead a sequence, while E2 82
    // gives one, because both bytes belong to the same unfinished sequence.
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

TEST(ValidUtf8, KeepsNulBytes) {
    // The length of 3 is given because the literal alone would end at the NUL.
    const std::string input("a\0b", 3);
    EXPECT_EQ(to_valid_utf8(input), input);
}

}  // namespace
}  // namespace morv
