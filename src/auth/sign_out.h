// Sign-out: the session ended locally and at the account service.
#pragma once

#include <memory>

#include "auth/auth.h"
#include "auth/session_records.h"
#include "common/broken_lock.h"
#include "common/result.h"
#include "shell/events.h"

namespace morv {

// The body of `native_logout` and of the menu's sign-out: supersedes every
// earlier sign-in, resume, sign-out, watchdog round and cabinet re-open, closes
// the cabinet, then waits for the operation lock. Runs `sign_out` only when no
// newer operation has begun meanwhile; a superseded call answers success.
Status logout(Auth& auth, const AppRef& app);

// Ends the session; `operation_held` is the caller's guard of
// `auth.gate.operation`, which must stay held throughout. Sets the status
// "signed_out" first, then drops and wipes the live session, closes the cabinet,
// writes the resume-block marker, reads and deletes the stored credential and
// asks the service to revoke the refresh token (the live session's, with its
// access token as bearer; otherwise the stored record's, without one). Every
// step runs; the answer names at most one failure: the marker's, else the
// deletion's. Revoke failures and an unreadable stored record are silent.
Status sign_out(Auth& auth, const AppRef& app, const BreakableMutex::Guard& operation_held);

// Asks the service to revoke the refresh token of `tokens`, with their access
// token as bearer. Takes no lock; the answer and any failure are discarded.
void revoke_session(const Auth& auth, const Tokens& tokens);

// The body of the menu's sign-out thread: runs `logout`, discards its answer and
// then lets go of both references.
void auth_worker_thread(std::shared_ptr<Auth> auth, AppRef app);

}  // namespace morv
