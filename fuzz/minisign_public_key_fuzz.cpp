// The reader of minisign public-key files: a byte outside base64 keeps any text
// refused.
#include <string>

#include "fuzz_check.h"
#include "updates/minisign.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = morv::fuzz::input_text(data, size);
    static_cast<void>(morv::read_minisign_public_key(text));
    require(!morv::read_minisign_public_key(std::string(text) + '!'), "a byte outside base64 is refused");
    return 0;
}
