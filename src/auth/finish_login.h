// The end of a sign-in or resume: the session stored, the cabinet open with its
// web-session cookie, the status "signed_in".
#pragma once

#include <cstdint>

#include "auth/auth.h"
#include "auth/session_records.h"
#include "common/result.h"
#include "shell/events.h"

namespace morv {

// Under the operation lock: validates and stores `tokens`, builds the hidden
// cabinet window at "/desktop/empty", installs the web-session cookie, navigates
// to "/app/#limits", shows and focuses the window, and then makes `tokens` the
// live session with the status "signed_in".
//
// When `generation` is no longer current at entry or after showing, the tokens
// are revoked and "Вход отменён." is returned, leaving the marker and the stored
// session to the newer operation. Any other failure, "Вход отменён." after
// storing, building or navigating included, cleans up: the cabinet is closed,
// the marker written, the stored secret deleted and the tokens revoked.
// `tokens` are wiped on every outcome in which they do not become the session.
Status finish_login(Auth& auth, const AppRef& app, std::uint64_t generation, Tokens tokens);

}  // namespace morv
