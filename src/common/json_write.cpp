/*
 * Turns values into compact JSON text, either from a whole nlohmann::json value or piece by piece
 * into a SecretString. The object writer keeps an open object in its buffer: each member call adds
 * a comma if needed, the key and the value, and finish closes the object and moves the text out.
 * Keys and text values pass through append_json_string, so escaping and the handling of invalid
 * UTF-8 are the same throughout.
 */
#include "common/json_write.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "common/unrecoverable.h"
#include "common/utf8.h"

namespace morv {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void append_escaped_control(SecretString& out, unsigned char c) {
    switch (c) {
        case '\b': out.append("\\b"); return;
        case '\f': out.append("\\f"); return;
        case '\n': out.append("\\n"); return;
        case '\r': out.append("\\r"); return;
        case '\t': out.append("\\t"); return;
        default: break;
    }
    constexpr std::string_view hex = "0123456789abcdef";
    const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
    // The array has no terminating zero, so its length must be passed.
    out.append(std::string_view(escape, sizeof escape));
}

}  // namespace

std::string write_json(const nlohmann::json& value) {
    // An indent of -1 selects the compact form, and the replace handler keeps dump from throwing
    // on invalid UTF-8.
    return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

void append_json_string(SecretString& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const auto code_point = decode_utf8_at(text, at);
        if (!code_point) {
            out.append(kReplacementCharacter);
            // Skips a single byte, so the next one is tried as a new start: ED A0 80 gives three
            // replacement characters.
            ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            append_escaped_control(out, c);
        } else {
            out.append(text.substr(at, code_point->length));
        }
        at += code_point->length;
    }
    out.push_back('"');
}

SecretString write_sorted_text_object(std::initializer_list<JsonTextMember> members) {
    std::vector<JsonTextMember> sorted(members);
    // std::string_view compares chars as unsigned bytes, so non-ASCII keys come after ASCII ones.
    // Sorting also puts equal keys side by side, which the search below relies on.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    const auto repeated =
        std::adjacent_find(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.key == b.key; });
    if (repeated != sorted.end()) unrecoverable("JSON object with a repeated key");
    JsonObjectWriter writer;
    for (const auto& member : sorted) writer.text(member.key, member.value);
    return writer.finish();
}

void JsonObjectWriter::begin_member(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    append_json_string(out_, key);
    out_.push_back(':');
}

JsonObjectWriter& JsonObjectWriter::text(std::string_view key, std::string_view value) {
    begin_member(key);
    append_json_string(out_, value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::unsigned_integer(std::string_view key, std::uint64_t value) {
    begin_member(key);
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so the conversion always
    // fits.
    std::array<char, 20> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out_.append(std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
    return *this;
}

JsonObjectWriter& JsonObjectWriter::boolean(std::string_view key, bool value) {
    begin_member(key);
    out_.append(value ? "true" : "false");
    return *this;
}

JsonObjectWriter& JsonObjectWriter::null(std::string_view key) {
    begin_member(key);
    out_.append("null");
    return *this;
}

JsonObjectWriter& JsonObjectWriter::raw(std::string_view key, std::string_view json) {
    begin_member(key);
    // The text is copied in unchanged and unchecked, so the caller must pass exactly one
    // well-formed value.
    out_.append(json);
    return *this;
}

SecretString JsonObjectWriter::finish() {
    out_.push_back('}');
    return std::move(out_);
}

std::string JsonObjectWriter::finish_text() { return std::string(finish().view()); }

}  // namespace morv
