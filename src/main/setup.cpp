#include "main/setup.h"

#include <memory>
#include <string>

#include "auth/auth.h"
#include "auth/session_watchdog.h"
#include "desktop/notification_action.h"
#include "desktop/notification_state.h"
#include "desktop/tray.h"
#include "desktop/window_visibility.h"
#include "main/control_navigation.h"
#include "shell/app.h"
#include "updates/update_state.h"

namespace morv {
namespace {

constexpr const char* kMarkerName = "signed-out";

MenuItem menu_item(std::string id, std::string label, std::string accelerator) {
    return MenuItem{.id = std::move(id), .label = std::move(label), .accelerator = std::move(accelerator),
                    .enabled = true};
}

AppMenu application_menu() {
    Submenu morv{"MORV",
                 {
                     menu_item("show-control", "Вход и уведомления", "CmdOrCtrl+L"),
                     menu_item("sign-out", "Выйти из аккаунта", "CmdOrCtrl+Shift+L"),
                     MenuSeparator{},
                     PredefinedItem::quit,
                 }};
    Submenu edit{"Edit",
                 {PredefinedItem::cut, PredefinedItem::copy, PredefinedItem::paste, PredefinedItem::select_all}};
    return AppMenu{{std::move(morv), std::move(edit)}};
}

WindowSettings control_window_settings() {
    WindowSettings settings;
    settings.label = std::string(kControlWindowLabel);
    settings.content = WindowContent::local_page("index.html");
    settings.title = "MORV · вход и уведомления";
    settings.inner_size = LogicalSize{800, 840};
    settings.min_inner_size = LogicalSize{640, 640};
    settings.developer_tools = false;
    settings.on_navigation = &allow_control_navigation;
    settings.on_new_window = &refuse_new_window;
    settings.on_download = &refuse_download;
    return settings;
}

}  // namespace

Status setup_application(const AppRef& app) {
    Result<std::filesystem::path> data_dir = app->data_folder();
    if (!data_dir) return data_dir.failure();
    Result<std::shared_ptr<Auth>> auth = new_auth(*data_dir / kMarkerName);
    if (!auth) return auth.failure();
    app->states().add(*auth);
    app->states().add(new_update_state(app->context()));

    Result<std::filesystem::path> settings_dir = app->data_folder();
    if (!settings_dir) return settings_dir.failure();
    app->states().add(load_notification_settings(*settings_dir / kNotificationSettingsName));

    if (Status tray = create_tray(*app); !tray) return tray;
    // A weak handle: the plug-in that keeps the listener belongs to the application.
    app->notifications().set_action_listener([weak = std::weak_ptr<App>(app)] {
        if (const AppRef handle = weak.lock()) handle_notification_action(*handle);
    });
    spawn_session_watchdog(*auth, app);

    if (Status menu = app->set_app_menu(application_menu()); !menu) return menu;
    if (Result<WindowRef> window = app->build_window(control_window_settings()); !window) return window.failure();
    return success();
}

}  // namespace morv
