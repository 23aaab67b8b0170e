// The wait for the browser's redirect to the loopback callback address.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "auth/auth.h"
#include "auth/loopback_listener.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/secret.h"

namespace morv {

// Serves `listener` (non-blocking, bound for `redirect_uri`): takes every
// connection as soon as it arrives and reads them all together, each request
// judged by judge_callback_request and answered as soon as its head is complete,
// until one carries `expected_state` and a code; that code is the result. A
// connection is read for at most 2 seconds in all from its accept, and while
// 256 connections are being read, the one idle longest is closed for a new one,
// so that no crowd of local clients can keep the browser's request out. Ends
// with "Вход отменён или время ожидания истекло." after 120 seconds or as soon
// as `auth.attempt` moves past `generation` (noticed within about 100 ms), and
// with "Callback входа закрыт." when the listener breaks. The listener and every
// connection are closed on every outcome.
Result<SecretString> await_callback(Auth& auth, LoopbackListener listener, std::string_view redirect_uri,
                                    std::string_view expected_state, std::uint64_t generation);

// The same, on a given attempt counter and clock.
Result<SecretString> await_callback(const std::atomic<std::uint64_t>& attempt, Clock& clock,
                                    LoopbackListener listener, std::string_view redirect_uri,
                                    std::string_view expected_state, std::uint64_t generation);

}  // namespace morv
