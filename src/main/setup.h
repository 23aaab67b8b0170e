// The setup hook: runs once on the main thread when the shell's event loop is
// ready, and creates what lives for the rest of the process.
#pragma once

#include "common/result.h"
#include "shell/events.h"

namespace morv {

// In this order: Auth (marker "signed-out" in the data folder), the update state
// and the notification state (settings "notifications" in the data folder), each
// registered in the managed-state store; the tray; the listener for notification
// actions; the session watchdog thread, which keeps a handle to the application
// for good; the application menu; the control window. The first step that fails
// ends setup with its error. Creates no folder and no file itself.
Status setup_application(const AppRef& app);

}  // namespace morv
