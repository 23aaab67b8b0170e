// The one request that the loopback callback address accepts, and its answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace morv {

// Judges the bytes read from one connection to `redirect_uri`
// ("http://127.0.0.1:PORT/callback"). Accepted is exactly: valid UTF-8; a request
// line "GET /callback?… HTTP/1.1"; one Host line naming 127.0.0.1:PORT; a target
// without fragment whose query holds exactly one "state", equal to
// `expected_state`, and one "code" of token text, and nothing else. The result is
// the code, or nullopt when the request is refused.
std::optional<SecretString> judge_callback_request(std::string_view request, std::string_view redirect_uri,
                                                   std::string_view expected_state);

// The whole HTTP/1.1 answer: 200 with "Вход завершён. Вернитесь в MORV." when
// accepted, 400 with "Некорректный callback." otherwise; plain text, not cached,
// no referrer, connection closed.
std::string callback_answer(bool accepted);

}  // namespace morv
