// The URL parser, alone and against a base: a URL serialised and parsed again
// gives the same URL.
#include <string>

#include "common/url.h"
#include "fuzz_check.h"

using morv::fuzz::require;

namespace {

void require_stable(const std::optional<morv::Url>& url) {
    if (!url) return;
    const std::string href = url->href();
    const auto again = morv::parse_url(href);
    require(again && again->href() == href, "a serialised URL parses again to the same URL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const morv::Url base = *morv::parse_url("https://user:pass@example.com:8080/a/b/c?q=1#f");
    const std::string_view input = morv::fuzz::input_text(data, size);
    require_stable(morv::parse_url(input));
    require_stable(morv::parse_url(input, base));
    return 0;
}
