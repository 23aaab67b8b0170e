// The HTTP client of the account service, on libcurl.
//
// Fixed settings: HTTPS only; a time-out of 5 seconds for each request as a
// whole; redirects are never followed; no proxy, neither a configured one nor
// one from the environment; HTTP/1.1, so no header-compression table exists
// and no diagnostics are switched on. An extra trust anchor, when given, is the
// CA file; the system's certificate folder stays trusted beside it.
//
// Safe for simultaneous use: a libcurl easy handle is not, so each request gets
// a handle of its own. The handles share only the DNS cache, through one share
// object whose locks this client provides; TLS sessions are not shared, since
// with OpenSSL a session cached by one transfer is read by another without the
// lock that guards it.
//
// Every request opens a connection of its own and closes it afterwards: on a
// reused connection that dies before the answer, libcurl would send the request
// a second time, and a token exchange or refresh must never be sent twice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace morv {

// How a request ended when it did not give a 2xx answer with a whole body.
enum class PostFailure {
    unreachable,  // no status line and headers: not sent, refused, TLS failure, time-out
    rejected,     // a status outside 200 to 299; the body was not read
    bad_body,     // the body could not be read whole, or is longer than kAnswerBodyCap
};

inline constexpr std::size_t kAnswerBodyCap = 16'384;

class AccountClient {
public:
    // The client, or none when libcurl cannot provide one (no TLS support, no
    // share object, an extra trust anchor that cannot be read).
    static std::optional<AccountClient> create(std::string trust_anchor_file);

    AccountClient(AccountClient&&) noexcept;
    AccountClient& operator=(AccountClient&&) noexcept;
    ~AccountClient();

    // POSTs `json_body` with "Content-Type: application/json" and, given a
    // bearer token, "Authorization: Bearer <token>". A 2xx body goes into
    // `answer_body`, at most kAnswerBodyCap + 1 bytes of it; the transfer stops
    // there. Makes exactly one request.
    std::optional<PostFailure> post(const std::string& url, std::string_view json_body,
                                    std::optional<std::string_view> bearer, SecretBytes& answer_body) const;

private:
    struct Shared;
    explicit AccountClient(std::unique_ptr<Shared> shared);

    std::unique_ptr<Shared> shared_;
};

}  // namespace morv
