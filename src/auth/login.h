// Native sign-in through the system browser, and resume from the stored session.
#pragma once

#include "auth/auth.h"
#include "common/result.h"
#include "shell/events.h"

namespace morv {

// The body of `native_login` (resume off) and `native_resume` (resume on); it
// blocks for the browser's redirect (at most 120 s) and the service's answers.
//
// Both modes begin a new attempt: they close the cabinet, show "signing_in" and
// revoke the session held until then. With resume off the user signs in through
// the system browser (authorization code with PKCE S256, redirected to a one-shot
// listener on 127.0.0.1); with resume on the stored refresh token is traded for
// fresh tokens. Both end in finish_login.
//
// Refused without any change while an update is being installed. A failure of
// the current attempt writes the resume-block marker, deletes the stored secret
// and sets the status "signed_out" with the failure's message; an attempt that a
// newer operation superseded returns its message and changes nothing.
Status login(Auth& auth, const AppRef& app, bool resume);

}  // namespace morv
