#include "auth/cabinet_close.h"

#include "auth/cabinet_window.h"
#include "shell/app.h"

namespace morv {

void close_cabinet(const AppRef& app) {
    const WindowRef cabinet = find_cabinet(app);
    if (!cabinet) return;
    (void)cabinet->hide();
    (void)cabinet->clear_browsing_data();
    (void)cabinet->destroy();
}

}  // namespace morv
