#include "cpp_literal.h"

#include <gtest/gtest.h>

namespace morv::gen {
namespace {

TEST(CppLiteral, EscapesWhatCannotStandInALiteral) {
    struct Case {
        std::string_view text;
        std::string_view literal;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"'self'; \"q\" \\", R"("'self'; \"q\" \\")"},
        {"line\nnext", R"("line\nnext")"},
        {std::string_view("\t1\0" "2\x7f", 5), R"("\0111\0002\177")"},
        {"Вход подтверждён.", "\"Вход подтверждён.\""},
    };
    for (const auto& c : cases) EXPECT_EQ(cpp_string_literal(c.text), c.literal);
}

TEST(CppLiteral, ListsStringsAndBytes) {
    EXPECT_EQ(cpp_string_list({}), "{}");
    EXPECT_EQ(cpp_string_list({"control", "a\"b"}), R"({"control", "a\"b"})");

    std::vector<std::uint8_t> bytes(17);
    bytes[0] = 0x1b;
    bytes[16] = 0xff;
    EXPECT_EQ(cpp_byte_list(bytes, "  "),
              "{\n  0x1b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,"
              "\n  0xff,\n}");
}

}  // namespace
}  // namespace morv::gen
