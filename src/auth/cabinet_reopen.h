// Bringing the hidden cabinet back after the web session has been checked again.
#pragma once

#include <memory>

#include "auth/auth.h"
#include "shell/events.h"

namespace morv {

// Under the operation lock for its whole run, the request included: without a
// session it shows the control window. Otherwise it hides the cabinet, asks
// "/desktop/session" for a fresh web session, installs it as the cabinet's
// cookie, and unminimizes, shows and focuses the cabinet. A failure while its
// generation is current ends the session with a reason, signing out, and shows
// the control window; a newer operation voids the whole re-open.
void reopen_cabinet(Auth& auth, const AppRef& app);

// The body of the open action's thread: runs `reopen_cabinet`, then lets go of
// both references.
void cabinet_open_thread(std::shared_ptr<Auth> auth, AppRef app);

}  // namespace morv
