/*
 * Parses an address and matches its scheme and host against the shell's asset origin.
 */
#include "main/local_url.h"

#include "common/url.h"
#include "shell/local_origin.h"

namespace morv {

bool is_local_url(std::string_view url) {
    const auto parsed = parse_url(url);
    // The host must be tested before it is dereferenced below.
    if (!parsed || !parsed->host_text()) return false;
    const std::string& scheme = parsed->scheme();
    const std::string& host = *parsed->host_text();
    if (scheme == kAssetScheme) return host == "localhost";
    if (scheme == "http" || scheme == "https") return host == kAssetPseudoHost;
    return false;
}

}  // namespace morv
