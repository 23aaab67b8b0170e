// Compact JSON writers: no white space, non-ASCII written as UTF-8, invalid UTF-8
// written as U+FFFD.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/secret.h"

namespace morv {

// Object members in ascending byte order of key (nlohmann::json keeps its
// objects sorted). For values that hold no secret.
std::string write_json(const nlohmann::json& value);

struct JsonTextMember {
    std::string_view key;
    std::string_view value;
};

// An object of text members in ascending byte order of key, whatever the order
// given, into wiped storage: request bodies that carry secrets. Keys must differ.
SecretString write_sorted_text_object(std::initializer_list<JsonTextMember> members);

// Appends "text" as a JSON string literal, quotes included.
void append_json_string(SecretString& out, std::string_view text);

// Builds one object with its members in the order of the calls.
class JsonObjectWriter {
public:
    JsonObjectWriter() { out_.push_back('{'); }

    JsonObjectWriter& text(std::string_view key, std::string_view value);
    JsonObjectWriter& unsigned_integer(std::string_view key, std::uint64_t value);
    JsonObjectWriter& boolean(std::string_view key, bool value);
    JsonObjectWriter& null(std::string_view key);
    // A value that is already compact JSON text, such as a nested object.
    JsonObjectWriter& raw(std::string_view key, std::string_view json);

    // Closes the object and hands over its text, in wiped storage; the writer is
    // then spent.
    SecretString finish();
    // The same as a plain string, for records without secrets.
    std::string finish_text();

private:
    void begin_member(std::string_view key);

    SecretString out_;
    bool first_ = true;
};

}  // namespace morv
