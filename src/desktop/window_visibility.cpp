#include "desktop/window_visibility.h"

#include <string>

#include "desktop/runtime_log.h"

namespace morv {

void show_control(App& app) {
    if (WindowRef control = app.window(std::string(kControlWindowLabel))) {
        // Each request stands on its own: a failure does not keep the next one from being made.
        (void)control->unminimize();
        (void)control->show();
        (void)control->focus();
    }
    write_runtime_log(app, "show_control");
}

void hide_all(App& app) {
    for (const WindowRef& window : app.windows()) (void)window->hide();
    write_runtime_log(app, "hide_all");
}

}  // namespace morv
