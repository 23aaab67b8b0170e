/*
 * Encodes and decodes percent escapes by looking up each byte. The encode sets are 256-entry
 * tables computed at compile time, each built from a smaller one, so a change to one table reaches
 * those extending it. Encoding picks a table once and then tests every byte against it; decoding
 * needs no table and runs one template for both ordinary and secret strings.
 */
#include "common/percent_encoding.h"

#include <array>
#include <cstddef>
#include <optional>

#include "common/hex_digit.h"

namespace morv {

namespace {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet extend(ByteSet set, std::string_view added) {
    for (const char c : added) {
        // char may be signed, so a byte such as 0xC3 could be negative as an index without the
        // cast.
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

// C0 controls and every byte above "~", which covers all non-ASCII code points.
constexpr ByteSet c0_control_set = [] {
    ByteSet set{};
    for (std::size_t byte = 0; byte < set.size(); ++byte) {
        // "~" is 0x7E and stays out here; only the form set adds it. 0x7F is the first byte in the
        // upper range.
        set[byte] = byte < 0x20 || byte > 0x7E;
    }
    return set;
}();
constexpr ByteSet fragment_set = extend(c0_control_set, " \"<>`");
constexpr ByteSet query_set = extend(c0_control_set, " \"#<>");
constexpr ByteSet special_query_set = extend(query_set, "'");
constexpr ByteSet path_set = extend(query_set, "?^`{}");
constexpr ByteSet userinfo_set = extend(path_set, "/:;=@[\\]|");
constexpr ByteSet component_set = extend(userinfo_set, "$%&+,");
constexpr ByteSet form_urlencoded_set = extend(component_set, "!'()~");

const ByteSet& byte_set(PercentEncodeSet set) {
    switch (set) {
    case PercentEncodeSet::c0_control: return c0_control_set;
    case PercentEncodeSet::fragment: return fragment_set;
    case PercentEncodeSet::query: return query_set;
    case PercentEncodeSet::special_query: return special_query_set;
    case PercentEncodeSet::path: return path_set;
    case PercentEncodeSet::userinfo: return userinfo_set;
    case PercentEncodeSet::component: return component_set;
    case PercentEncodeSet::form_urlencoded: return form_urlencoded_set;
    }
    return c0_control_set;
}

// `input` must not view `out`, whose storage may move while it grows.
template <class Text>
void append_decoded(Text& out, std::string_view input) {
    std::size_t i = 0;
    while (i < input.size()) {
        // An escape needs three bytes from `i` on: in "a%4" only two are left at the "%", so it is
        // copied as it is.
        if (input[i] == '%' && input.size() - i >= 3) {
            const auto high = hex_digit_value(input[i + 1]);
            const auto low = hex_digit_value(input[i + 2]);
            if (high && low) {
                // "%4A" gives 4 and 10, which join to 0x4A, the letter "J". The result is not
                // scanned again, so "%2541" becomes "%41".
                out.push_back(static_cast<char>((*high << 4) | *low));
                i += 3;
                continue;
            }
        }
        // Only this one byte is passed over, so in "%%41" the second "%" can still start an
        // escape.
        out.push_back(input[i]);
        ++i;
    }
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set) {
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    const ByteSet& encoded = byte_set(set);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (encoded[byte]) {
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
    // This is the least the result needs; it can grow to three times as much when every byte is
    // escaped.
    out.reserve(bytes.size());
    append_percent_encoded(out, bytes, set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(input.size());
    append_percent_decoded(out, input);
    return out;
}

void append_percent_decoded(std::string& out, std::string_view input) { append_decoded(out, input); }

void append_percent_decoded(SecretString& out, std::string_view input) { append_decoded(out, input); }

}  // namespace morv
