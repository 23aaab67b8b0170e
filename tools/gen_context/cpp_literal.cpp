#include "cpp_literal.h"

#include <cstdio>

namespace morv::gen {

std::string cpp_string_literal(std::string_view text) {
    std::string literal = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (c == '\n') {
            literal += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Octal escapes end after three digits, so a following digit stays a digit.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            literal += escape;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

std::string cpp_string_list(const std::vector<std::string>& texts) {
    std::string list = "{";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) list += ", ";
        list += cpp_string_literal(texts[i]);
    }
    return list + "}";
}

std::string cpp_byte_list(std::span<const std::uint8_t> bytes, std::string_view indent) {
    std::string list = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            list += "\n";
            list += indent;
        } else {
            list += " ";
        }
        char hex[6];
        std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
        list += hex;
    }
    return list + "\n}";
}

}  // namespace morv::gen
