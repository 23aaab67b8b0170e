// The form-urlencoded readers: the pairs read, written by our writer, read back
// equal, and the reader into wiped storage reads the same pairs.
#include <algorithm>

#include "common/form_urlencoded.h"
#include "fuzz_check.h"

using morv::fuzz::require;

namespace {

bool same_pairs(const std::vector<morv::FormPair>& plain, const std::vector<morv::SecretFormPair>& secret) {
    return std::equal(plain.begin(), plain.end(), secret.begin(), secret.end(), [](const auto& a, const auto& b) {
        return a.first == b.first.view() && a.second == b.second.view();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = morv::fuzz::input_text(data, size);
    const auto pairs = morv::parse_form_urlencoded(input);
    require(morv::parse_form_urlencoded(morv::serialise_form_urlencoded(pairs)) == pairs,
            "written pairs read back equal");
    require(same_pairs(pairs, morv::parse_secret_form_urlencoded(input)), "both readers read the same pairs");
    return 0;
}
