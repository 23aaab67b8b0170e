// Percent-decoding: into plain and into wiped storage alike, and bytes encoded
// with a set that holds "%" decode back to themselves.
#include <string>

#include "common/percent_encoding.h"
#include "fuzz_check.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = morv::fuzz::input_text(data, size);
    morv::SecretString secret;
    morv::append_percent_decoded(secret, bytes);
    require(secret.view() == morv::percent_decode(bytes), "decoding into wiped storage gives the same bytes");
    for (const auto set : {morv::PercentEncodeSet::component, morv::PercentEncodeSet::form_urlencoded}) {
        require(morv::percent_decode(morv::percent_encode(bytes, set)) == bytes,
                "encoded bytes decode back to themselves");
    }
    return 0;
}
