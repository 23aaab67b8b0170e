/*
 * Two build settings are checked by parsing or decoding them, and a bad one comes back as a failed
 * result whose message names the setting.
 */
#include "build_settings_check.h"

#include <algorithm>

#include "common/crypto.h"
#include "common/url.h"

namespace morv::gen {
namespace {

// Brackets and colons let an IPv6 literal such as [::1] through. Capitals are left out, since a
// parsed https host is already in lower case.
bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '[' ||
           c == ']' || c == ':';
}

}  // namespace

Result<std::string> downloads_host(std::string_view origin) {
    auto url = parse_url(origin);
    if (!url || url->scheme() != "https" || url->origin() != origin) {
        return fail("MORV_DOWNLOADS_ORIGIN must be an https origin with no path, got \"" + std::string(origin) +
                    "\"");
    }
    std::string host = url->hostname();
    if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_char)) {
        return fail("the host of MORV_DOWNLOADS_ORIGIN must be ASCII, got \"" + host + "\"");
    }
    return host;
}

Status check_update_pubkey(std::string_view pubkey) {
    auto decoded = base64_decode(pubkey);
    if (!decoded || decoded->empty()) return fail("MORV_UPDATE_PUBKEY must be base64 text");
    std::string_view text(reinterpret_cast<const char*>(decoded->data()), decoded->size());
    if (!text.starts_with("untrusted comment:") || text.find("\nRW") == std::string_view::npos) {
        return fail("MORV_UPDATE_PUBKEY must be the base64 text of a minisign public-key file");
    }
    return success();
}

}  // namespace morv::gen
