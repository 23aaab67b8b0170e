// Closing the cabinet window together with everything its web view has stored.
#pragma once

#include "shell/events.h"

namespace morv {

// Hides the window labelled "cabinet", clears all browsing data of its web view
// and destroys it, in that order; every step runs even when an earlier one
// failed, and no failure is reported. Does nothing when there is no cabinet.
// Takes no lock, so it may be called from any thread, the main thread included.
void close_cabinet(const AppRef& app);

}  // namespace morv
