// The strict JSON value reader: the checking reader agrees with it, a value
// written by our writer reads back equal, and a byte JSON never allows keeps
// any text refused.
#include <string>

#include "common/json_read.h"
#include "common/json_write.h"
#include "fuzz_check.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = morv::fuzz::input_text(data, size);
    const auto value = morv::read_json_value(text);
    require(morv::is_json_value(text) == value.has_value(), "is_json_value agrees with read_json_value");
    if (value) {
        const auto again = morv::read_json_value(morv::write_json(*value));
        require(again && *again == *value, "a written value reads back equal");
    }
    require(!morv::read_json_value(std::string(text) + '\x01'), "a control byte at the end is refused");
    return 0;
}
