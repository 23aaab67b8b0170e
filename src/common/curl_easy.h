// What the program's two HTTPS clients on libcurl share.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// libcurl's global set-up, done once; false when it failed.
bool curl_ready();

// Whether the file can be opened for reading.
bool readable_file(const std::string& path);

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Sets the transfer to HTTPS only, with redirects never followed, no proxy
// (neither a configured one nor one from the environment), no signals, `timeout`
// for the whole exchange, and `trust_anchor_file`, when not empty, as the CA file.
bool restrict_to_direct_https(CURL* easy, long timeout_ms, const std::string& trust_anchor_file);

// Whether the status is one of 200 to 299.
inline bool is_success_status(long status) { return status >= 200 && status <= 299; }

// For each header line of a transfer: the final answer's status when the line is
// the blank line that ends its headers; none for any other line, the end of an
// interim (1xx) answer included.
std::optional<long> final_status_at(CURL* easy, std::string_view header_line);

}  // namespace morv
