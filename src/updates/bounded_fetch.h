// The update channel's bounded HTTPS fetch, on libcurl. Each call builds a client
// of its own: HTTPS only, redirects never followed, no proxy (neither a configured
// one nor one from the environment), one time-out for the whole exchange and one
// for establishing the connection. An extra trust anchor, when given, is the CA
// file; the system's certificate folder stays trusted beside it. Nothing is
// cached between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace morv {

struct FetchSettings {
    std::string trust_anchor_file;  // PEM; empty for none
    std::chrono::milliseconds total_timeout{120'000};
    std::chrono::milliseconds connect_timeout{10'000};
};

// The build's trust anchor and the channel's time-outs.
FetchSettings default_fetch_settings();

using FetchedBody = std::vector<std::uint8_t>;

// GETs the address with no extra headers. Gives nothing for a 204 answer, else
// the body of a 2xx answer, of at most `limit` bytes. Fails with:
//   "Клиент обновлений недоступен." (no client, or the trust anchor unreadable)
//   "Сервер обновлений недоступен." (no status line and headers: not HTTPS, no
//       connection, TLS failure, time-out)
//   "Недопустимый ответ сервера обновлений." (a status outside 200 to 299, or a
//       declared Content-Length over `limit`; the body is not read)
//   "Загрузка прервана. Повторите позже." (the body could not be read whole)
//   "Пакет обновления превышает допустимый размер." (more than `limit` bytes
//       arrived; the transfer stops at the first byte over)
// With a declared length the body buffer is reserved once, so it is never moved.
Result<std::optional<FetchedBody>> fetch_limited(const std::string& address, std::size_t limit,
                                                 const FetchSettings& settings);

}  // namespace morv
