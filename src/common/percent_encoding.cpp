#include "common/percent_encoding.h"

#include <cstddef>
#include <optional>

namespace morv {

namespace {

// The bytes that each set adds to the set before it.
std::string_view added_bytes(PercentEncodeSet set) {
    switch (set) {
    case PercentEncodeSet::c0_control: return "";
    case PercentEncodeSet::fragment: return " \"<>`";
    case PercentEncodeSet::query: return " \"#<>";
    case PercentEncodeSet::special_query: return "'";
    case PercentEncodeSet::path: return "?^`{}";
    case PercentEncodeSet::userinfo: return "/:;=@[\\]|";
    case PercentEncodeSet::component: return "$%&+,";
    case PercentEncodeSet::form_urlencoded: return "!'()~";
    }
    return "";
}

// The set that each set extends; the fragment set and the query set both extend
// the C0 control set.
std::optional<PercentEncodeSet> base_set(PercentEncodeSet set) {
    switch (set) {
    case PercentEncodeSet::c0_control: return std::nullopt;
    case PercentEncodeSet::fragment: return PercentEncodeSet::c0_control;
    case PercentEncodeSet::query: return PercentEncodeSet::c0_control;
    case PercentEncodeSet::special_query: return PercentEncodeSet::query;
    case PercentEncodeSet::path: return PercentEncodeSet::query;
    case PercentEncodeSet::userinfo: return PercentEncodeSet::path;
    case PercentEncodeSet::component: return PercentEncodeSet::userinfo;
    case PercentEncodeSet::form_urlencoded: return PercentEncodeSet::component;
    }
    return std::nullopt;
}

std::optional<unsigned char> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned char>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned char>(c - 'a' + 10);
    }
    return std::nullopt;
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
    if (byte < 0x20 || byte > 0x7E) {
        return true;
    }
    for (std::optional<PercentEncodeSet> s = set; s; s = base_set(*s)) {
        if (added_bytes(*s).find(static_cast<char>(byte)) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set) {
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (in_percent_encode_set(byte, set)) {
            out.push_back('%');
            out.push_back(hex_digits[byte >> 4]);
            out.push_back(hex_digits[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
}

std::string percent_encode(std::string_view bytes, PercentEncodeSet set) {
    std::string out;
    out.reserve(bytes.size());
    append_percent_encoded(out, bytes, set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        if (input[i] == '%' && input.size() - i >= 3) {
            const auto high = hex_value(input[i + 1]);
            const auto low = hex_value(input[i + 2]);
            if (high && low) {
                out.push_back(static_cast<char>((*high << 4) | *low));
                i += 3;
                continue;
            }
        }
        out.push_back(input[i]);
        ++i;
    }
    return out;
}

}  // namespace morv
