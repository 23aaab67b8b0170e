/*
 * Rewrites a byte string as valid UTF-8 in one pass from left to right. ASCII bytes are copied
 * directly; for others read_lead_byte gives the number of continuation bytes and the range of the
 * first, and to_valid_utf8 extends the sequence while the bytes fit, then copies it whole or
 * appends one replacement.
 */
#include "common/valid_utf8.h"

#include <cstddef>

namespace morv {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t continuation_bytes = 0;
    unsigned char lower = 0x80;  // bounds of the first continuation byte
    unsigned char upper = 0xBF;
};

// The lead bytes of well-formed sequences; anything else is invalid on its own.
bool read_lead_byte(unsigned char byte, LeadByte& lead) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        lead = {1, 0x80, 0xBF};
    } else if (byte == 0xE0) {
        lead = {2, 0xA0, 0xBF};
    } else if (byte == 0xED) {
        // ED has to be tested before the range E1..EF, which contains it; otherwise a surrogate
        // such as ED A0 80 would pass.
        lead = {2, 0x80, 0x9F};
    } else if (byte >= 0xE1 && byte <= 0xEF) {
        lead = {2, 0x80, 0xBF};
    } else if (byte == 0xF0) {
        lead = {3, 0x90, 0xBF};
    } else if (byte == 0xF4) {
        lead = {3, 0x80, 0x8F};
    } else if (byte >= 0xF1 && byte <= 0xF3) {
        lead = {3, 0x80, 0xBF};
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    // A starting size, not a bound: a lone invalid byte grows to three.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out.push_back(bytes[i]);
            ++i;
            continue;
        }
        LeadByte lead;
        if (!read_lead_byte(byte, lead)) {
            out.append(replacement_character);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        unsigned char lower = lead.lower;
        unsigned char upper = lead.upper;
        std::size_t seen = 0;
        while (seen < lead.continuation_bytes && end < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[end]);
            if (next < lower || next > upper) {
                break;
            }
            lower = 0x80;
            upper = 0xBF;
            ++seen;
            ++end;
        }
        // For F0 9F 92 C3 A9 the run stops with seen at 2 of 3, so one replacement stands for
        // three bytes and the scan resumes at C3.
        if (seen == lead.continuation_bytes) {
            out.append(bytes.substr(i, end - i));
        } else {
            // The byte that broke the sequence starts the next one.
            out.append(replacement_character);
        }
        i = end;
    }
    return out;
}

}  // namespace morv
