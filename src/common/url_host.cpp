/*
 * Turns the host text of a URL into its serialised form, or nullopt when it is malformed. Brackets
 * select the IPv6 parser, and an opaque host is checked and percent-encoded. Other text is
 * percent-decoded, converted to an ASCII domain, checked for forbidden bytes and, when its last
 * label looks like a number, parsed as IPv4. Addresses pass through an integer form and are
 * written anew, so different spellings of one address give the same text.
 */
#include "common/url_host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <idn2.h>

#include "common/percent_encoding.h"
#include "common/utf8.h"

namespace morv {

namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a hexadecimal digit. Setting bit 0x20 folds upper case to lower, so "F" and "f" both give
// 15.
int hex_digit_value(char c) {
    if (is_ascii_digit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host_byte(char c) {
    // The explicit length keeps the leading NUL in the set, where a plain C string would end at
    // once.
    constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 18};
    return forbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_byte(char c) {
    // char may be signed, and bytes from 0x80 would then be negative and pass for controls in the
    // range test.
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_byte(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

bool has_forbidden_host_byte(std::string_view text) {
    for (const char c : text) {
        if (is_forbidden_host_byte(c)) {
            return true;
        }
    }
    return false;
}

bool has_forbidden_domain_byte(std::string_view text) {
    for (const char c : text) {
        if (is_forbidden_domain_byte(c)) {
            return true;
        }
    }
    return false;
}

// Keeps empty parts and returns at least one, so callers may use back() on the result. "1.2."
// gives "1", "2" and "".
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool starts_with_xn_prefix(std::string_view label) {
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// Any value above this is already out of range for every part of an address.
constexpr std::uint64_t ipv4_number_limit = std::uint64_t{1} << 33;

// The IPv4 number parser: a decimal, "0x" hexadecimal or "0" octal number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // The hexadecimal prefix is tested before the plain zero, which would otherwise claim "0x10"
    // as octal and refuse the x.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    // A bare "0x" has no digits left and counts as 0.
    for (const char c : input) {
        // For radix 8 the upper bound becomes '8', so "09" is refused.
        const bool digit_ok = radix == 16 ? is_ascii_hex_digit(c) : (c >= '0' && c < static_cast<char>('0' + radix));
        if (!digit_ok) {
            return std::nullopt;
        }
        value = value * radix + static_cast<unsigned>(hex_digit_value(c));
        if (value > ipv4_number_limit) {
            // Clamping stops a long digit run from overflowing 64 bits, and the value still fails
            // the later range checks. The loop goes on, since a bad digit further along must be
            // refused too.
            value = ipv4_number_limit;
        }
    }
    return value;
}

// Decides whether a domain has to be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// counts.
bool ends_in_a_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (const char c : last) {
        all_digits = all_digits && is_ascii_digit(c);
    }
    // The plain digit test also catches "09", which the number parser refuses; such a host is then
    // rejected as a bad address and not kept as a name.
    return all_digits || parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, and the last fills all the bytes that the others leave. For "1.2", 1
// goes to the top byte and 2 may use 24 bits, giving 0x01000002.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    const std::uint64_t last = numbers.back();
    numbers.pop_back();
    for (const std::uint64_t n : numbers) {
        if (n > 255) {
            return std::nullopt;
        }
    }
    // The shift needs 64 bits, since a single number has a limit of 1 << 32. After three leading
    // numbers the limit is 256.
    if (last >= (std::uint64_t{1} << (8 * (4 - numbers.size())))) {
        return std::nullopt;
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            out.push_back('.');
        }
    }
    return out;
}

// The IPv6 parser, over the text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    // Index of the piece after "::"; a second "::" finds it set and fails.
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Reads past the end give NUL, so lookahead needs no bounds test; at_end tells that from a
    // real NUL in the input.
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto at_end = [&] { return pointer >= input.size(); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return std::nullopt;
        }
        pointer += 2;
        // The compression itself counts as one piece, so "::" stands for at least one zero piece.
        ++piece_index;
        compress = piece_index;
    }
    while (!at_end()) {
        // Guards the array: a ninth piece would be written past its end.
        if (piece_index == 8) {
            return std::nullopt;
        }
        // The previous piece has already taken one colon, so a colon here is the second of a pair.
        if (at(pointer) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !at_end() && is_ascii_hex_digit(at(pointer))) {
            value = value * 16 + static_cast<unsigned>(hex_digit_value(at(pointer)));
            ++pointer;
            ++length;
        }
        // A dot means that the digits just read begin an embedded IPv4 address, so the pointer
        // goes back to read them as decimal.
        if (at(pointer) == '.' && !at_end()) {
            if (length == 0) {
                return std::nullopt;
            }
            pointer -= length;
            // Four bytes fill two pieces, so the address must start at piece 6 or earlier.
            if (piece_index > 6) {
                return std::nullopt;
            }
            int numbers_seen = 0;
            while (!at_end()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at_end() || !is_ascii_digit(at(pointer))) {
                    return std::nullopt;
                }
                while (!at_end() && is_ascii_digit(at(pointer))) {
                    const auto number = static_cast<unsigned>(at(pointer) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a 0 makes it a leading zero, as in "01".
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++pointer;
                }
                // Two numbers share a piece, the first ending up in the high byte: 1 then 2 give
                // 0x0102.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (!at_end() && at(pointer) == ':') {
            ++pointer;
            // A single trailing colon promises another piece, so "1:" fails; in "1::" the second
            // colon is still unread here.
            if (at_end()) {
                return std::nullopt;
            }
        } else if (!at_end()) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces after "::" to the end, last one first. For "::1" compress is 1 and
        // piece_index 2, so a single swap exchanges pieces 1 and 7 and leaves the value in piece
        // 7.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialise_ipv6(const Ipv6Address& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 leaves a single zero piece uncompressed, and the strict comparison below keeps
    // the first of equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }
    constexpr std::string_view hex_digits = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (compress && i == *compress) {
            // Past the start, the piece before has already added one colon, so one more completes
            // the pair.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        // The empty test makes a zero piece print one "0"; other values print without leading
        // zeros.
        for (unsigned value = address[i]; piece.empty() || value != 0; value >>= 4) {
            piece.insert(piece.begin(), hex_digits[value & 0x0F]);
        }
        out += piece;
        if (i != address.size() - 1) {
            out.push_back(':');
        }
    }
    out.push_back(']');
    return out;
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// UTS #46 ToASCII with the URL Standard's lenient options, through libidn2.
// An ASCII domain without a Punycode label only needs lower-casing.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool needs_idna = false;
    for (const char c : domain) {
        needs_idna = needs_idna || static_cast<unsigned char>(c) >= 0x80;
    }
    for (const std::string_view label : split_on_dots(domain)) {
        needs_idna = needs_idna || starts_with_xn_prefix(label);
    }
    if (!needs_idna) {
        return ascii_lowercase(domain);
    }
    if (domain.find('\0') != std::string::npos) {
        return std::nullopt;  // a forbidden domain code point, and libidn2 reads C strings
    }
    char* converted = nullptr;
    const int rc = idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    // Takes ownership before the result is tested, so a buffer is freed on the failure path too.
    const std::unique_ptr<char, decltype(&std::free)> owner(converted, &std::free);
    if (rc != IDN2_OK || converted == nullptr) {
        return std::nullopt;
    }
    return std::string(converted);
}

// Neither decodes nor lower-cases. A percent sign is not a forbidden host byte, so existing
// escapes get past the check.
std::optional<std::string> parse_opaque_host(std::string_view input) {
    if (has_forbidden_host_byte(input)) {
        return std::nullopt;
    }
    return percent_encode(input, PercentEncodeSet::c0_control);
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return std::nullopt;
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::nullopt;
        }
        return serialise_ipv6(*address);
    }
    // Tested before the empty case, so an empty opaque host is not refused as an empty domain is.
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    if (input.empty()) {
        return std::nullopt;
    }
    const std::string domain = to_valid_utf8(percent_decode(input));
    const auto ascii_domain = domain_to_ascii(domain);
    // The check runs on the converted text, because percent-decoding can bring in forbidden bytes:
    // "a%2Fb" becomes "a/b".
    if (!ascii_domain || ascii_domain->empty() || has_forbidden_domain_byte(*ascii_domain)) {
        return std::nullopt;
    }
    // From here a host that ends in a number is an address or an error: "a.1" is refused because
    // "a" is no number.
    if (ends_in_a_number(*ascii_domain)) {
        const auto address = parse_ipv4(*ascii_domain);
        if (!address) {
            return std::nullopt;
        }
        return serialise_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace morv
