// UTF-8 decoding: what to_valid_utf8 gives decodes whole and stays as it is
// when made valid again; valid input is kept as it is.
#include <string>

#include "common/utf8.h"
#include "fuzz_check.h"

using morv::fuzz::require;

namespace {

bool decodes_whole(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto point = morv::decode_utf8_at(text, at);
        if (!point) return false;
        at += point->length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = morv::fuzz::input_text(data, size);
    const std::string valid = morv::to_valid_utf8(bytes);
    require(decodes_whole(valid), "the made-valid text decodes whole");
    require(morv::to_valid_utf8(valid) == valid, "valid text is kept as it is");
    require(decodes_whole(bytes) == (valid == bytes), "only invalid input is changed");
    require(!decodes_whole(std::string(bytes) + '\xff'), "a byte that is never UTF-8 is refused");
    return 0;
}
