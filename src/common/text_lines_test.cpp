/*
 * Runs split_lines over a table of texts and the lines expected from each.
 */
#include "common/text_lines.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(SplitLines, EndsLinesAtLfWithAnOptionalCr) {
    using Lines = std::vector<std::string_view>;
    // A CR in mid-line stays in the text, while one before LF or at the very end is dropped.
    const struct {
        std::string_view text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"\n", {""}},
        {"a\rb\n", {"a\rb"}},
        {"last\r", {"last"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace morv
