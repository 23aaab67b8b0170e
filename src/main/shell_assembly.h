// What `main` registers with the shell's builder before the application context
// exists.
#pragma once

#include "shell/shell_builder.h"

namespace morv {

// In this order: the notification, updater and single-instance plug-ins (the
// last with the second-start hand-over), the command dispatcher, the setup hook,
// and the one menu-event and the one window-event handler. The run-event
// handler is given when the shell is run.
ShellBuilder assemble_shell();

}  // namespace morv
