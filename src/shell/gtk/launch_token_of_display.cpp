#include "shell/gtk/launch_token_of_display.h"

// Alone in its file: Xlib's macros (Status, None, Bool) would hide names of ours.
#include <gdk/gdkx.h>

namespace morv::testing {

std::string launch_token_of_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return {};
    const gchar* token = gdk_x11_display_get_startup_notification_id(display);
    return token ? token : "";
}

}  // namespace morv::testing
