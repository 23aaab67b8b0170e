/*
 * Passes a notification action straight on to show_control.
 */
#include "desktop/notification_action.h"

#include "desktop/window_visibility.h"

namespace morv {

void handle_notification_action(App& app) { show_control(app); }

}  // namespace morv
