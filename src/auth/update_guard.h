// The update guard: before an install replaces the program, it requires the
// signed-out state and blocks every sign-in and resume.
#pragma once

#include "auth/auth.h"
#include "common/result.h"
#include "shell/events.h"

namespace morv {

// Refuses with a Russian message while a user is signed in or signing in, or when
// the resume-block marker cannot be written; nothing changes then. On success it
// has written the marker, set `auth.gate.update_in_progress`, made every running
// attempt stale and closed the cabinet.
Status prepare_auth_for_update(Auth& auth, const AppRef& app);

}  // namespace morv
