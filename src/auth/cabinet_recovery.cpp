#include "auth/cabinet_recovery.h"

#include <string>

#include "auth/auth.h"
#include "auth/cabinet_close.h"
#include "auth/cabinet_window.h"
#include "desktop/window_visibility.h"
#include "shell/app.h"

namespace morv {

void recover_cabinet_page(const AppRef& app, PageLoss loss) {
    Auth& auth = *app->states().get<Auth>();
    const WindowRef cabinet = find_cabinet(app);
    if (!cabinet) return;
    if (loss == PageLoss::failed && auth.cabinet_reload_left.exchange(false) &&
        cabinet->navigate(auth.origin + std::string(kCabinetPagePath))) {
        return;
    }
    close_cabinet(app);
    show_control(*app);
}

}  // namespace morv
