// What `main` registers with the shell's builder before the application context
// exists.
#pragma once

#include "shell/shell_builder.h"

namespace morv {

// In this order: the notification, updater and single-instance plug-ins, the
// command dispatcher and the setup hook.
ShellBuilder assemble_shell();

}  // namespace morv
