/*
 * Sets up libcurl, applies the shared transfer limits and picks out the final status, reporting
 * failure as false or as no value.
 */
#include "common/curl_easy.h"

#include <cstdio>

namespace morv {

bool curl_ready() {
    // Initialised once even when threads race to the first call; a failure is kept and not
    // retried.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool readable_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool restrict_to_direct_https(CURL* easy, long timeout_ms, const std::string& trust_anchor_file) {
    // Stops at the first refused option, so after false the handle may be only partly restricted.
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOPROXY, "*") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           (trust_anchor_file.empty() || curl_easy_setopt(easy, CURLOPT_CAINFO, trust_anchor_file.c_str()) == CURLE_OK);
}

std::optional<long> final_status_at(CURL* easy, std::string_view header_line) {
    if (header_line != "\r\n" && header_line != "\n") return std::nullopt;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim 103 ends with its own blank line too; only the later 200 is returned.
    if (status < 200) return std::nullopt;
    return status;
}

}  // namespace morv
