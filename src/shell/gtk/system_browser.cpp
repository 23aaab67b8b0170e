/*
 * Passes an address to GIO's default handler for its scheme and replaces GIO's error with one
 * fixed message.
 */
#include "shell/gtk/system_browser.h"

#include <gio/gio.h>

namespace morv {

Status open_in_default_browser(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        g_clear_error(&error);
        return fail("Не удалось открыть системный браузер.");
    }
    return success();
}

}  // namespace morv
