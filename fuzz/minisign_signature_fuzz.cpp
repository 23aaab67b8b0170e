// The reader of minisign signature files, and the verification of what it reads
// against a fixed key: a byte outside base64 keeps any text refused.
#include <string>

#include "fuzz_check.h"
#include "updates/minisign.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const morv::MinisignPublicKey key{};
    const std::string_view text = morv::fuzz::input_text(data, size);
    if (const auto signature = morv::read_minisign_signature(text)) {
        static_cast<void>(morv::verify_minisign(key, *signature, {data, size}));
    }
    require(!morv::read_minisign_signature(std::string(text) + '!'), "a byte outside base64 is refused");
    return 0;
}
