// The listener for a user's action on a shown notification.
#pragma once

#include "shell/app.h"

namespace morv {

// Brings the control window to the front; which notification or action it was is not read.
void handle_notification_action(App& app);

}  // namespace morv
