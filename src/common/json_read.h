// Strict JSON readers.
//
// Records: a record type is declared once by a table of its fields, in field
// order; read_json_record then reads one record from UTF-8 JSON text:
//  - white space is space, tab, line feed and carriage return only; a byte-order
//    mark is refused;
//  - the value is an object whose members may come in any order, or an array of
//    exactly as many elements as the table has fields, in field order;
//  - other members are skipped but must be well-formed; a field's key given twice
//    is refused; every field is required;
//  - a text field takes only a string (escapes decoded, invalid UTF-8 refused);
//  - an integer field takes only a number with no sign, fraction or exponent that
//    fits in 64 unsigned bits;
//  - only white space may follow the value, whatever bytes come after it: a
//    zero byte is refused like any other (inside a string only as "\u0000").
// Text fields are SecretString, and every string passes through wiped storage
// only, so neither a record nor a refused text leaves a copy behind.
//
// Values: read_json_value reads any one JSON value with the same rules of white
// space, byte-order mark and trailing text; is_json_value only checks it,
// keeping nothing.
//
// Both refuse nesting deeper than kJsonMaxDepth, and numbers beyond the range of
// a double, wherever they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/secret.h"

namespace morv {

inline constexpr int kJsonMaxDepth = 64;

template <class Record>
struct JsonField {
    constexpr JsonField(std::string_view field_key, SecretString Record::*text_member)
        : key(field_key), text(text_member) {}
    constexpr JsonField(std::string_view field_key, std::uint64_t Record::*integer_member)
        : key(field_key), integer(integer_member) {}

    std::string_view key;
    SecretString Record::*text = nullptr;
    std::uint64_t Record::*integer = nullptr;
};

namespace json_detail {
// One field bound to the record being read: exactly one of the targets is set.
struct Slot {
    std::string_view key;
    SecretString* text = nullptr;
    std::uint64_t* integer = nullptr;
};
bool read_slots(std::string_view json, std::span<const Slot> slots);
}  // namespace json_detail

// Usage: read_json_record<Tokens>(body, kTokensFields)
template <class Record>
std::optional<Record> read_json_record(std::string_view json, std::span<const JsonField<Record>> fields) {
    Record record{};
    std::vector<json_detail::Slot> slots;
    slots.reserve(fields.size());
    for (const auto& field : fields) {
        slots.push_back({field.key, field.text ? &(record.*field.text) : nullptr,
                         field.integer ? &(record.*field.integer) : nullptr});
    }
    if (!json_detail::read_slots(json, slots)) return std::nullopt;
    return record;
}

std::optional<nlohmann::json> read_json_value(std::string_view json);

// Whether the text is one JSON value under the same rules: for answers that may
// hold secrets and are only checked, then discarded.
bool is_json_value(std::string_view json);

}  // namespace morv
