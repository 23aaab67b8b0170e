// The form-urlencoded reader: the pairs it reads, written by our writer, read
// back equal.
#include "common/form_urlencoded.h"
#include "fuzz_check.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pairs = morv::parse_form_urlencoded(morv::fuzz::input_text(data, size));
    require(morv::parse_form_urlencoded(morv::serialise_form_urlencoded(pairs)) == pairs,
            "written pairs read back equal");
    return 0;
}
