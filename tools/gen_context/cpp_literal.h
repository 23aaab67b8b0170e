// C++ source text for constants of the generated context.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv::gen {

// A narrow string literal whose bytes are exactly `text` (UTF-8 stays as it is).
std::string cpp_string_literal(std::string_view text);

// A braced list of string literals: {"a", "b"}.
std::string cpp_string_list(const std::vector<std::string>& texts);

// A braced list of hexadecimal bytes, sixteen a line, each line indented.
std::string cpp_byte_list(std::span<const std::uint8_t> bytes, std::string_view indent);

}  // namespace morv::gen
