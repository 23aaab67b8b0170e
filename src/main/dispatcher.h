// The command dispatcher: the program's one entry for the calls that the control
// page makes over the shell's command channel.
#pragma once

#include "shell/command_call.h"

namespace morv {

// Matches the call's name exactly against the command table. A known command
// answers the call, at once when it is immediate or later from the async runtime
// when it is long, and the dispatcher returns true. Any other name is released
// unanswered and gives false.
bool dispatch_command(CommandCall call);

}  // namespace morv
