// The application handle: everything the program asks of the shell after it is built.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/async_runtime.h"
#include "shell/credential_store.h"
#include "shell/events.h"
#include "shell/managed_states.h"
#include "shell/menu.h"
#include "shell/notifications.h"
#include "shell/tray.h"
#include "shell/updater_platform.h"
#include "shell/window.h"

namespace morv {

class App {
public:
    virtual ~App() = default;

    virtual const AppContext& context() const = 0;
    virtual ManagedStates& states() = 0;
    virtual AsyncRuntime& runtime() = 0;

    // The per-user application data folder, named after the identifier.
    virtual Result<std::filesystem::path> data_folder() = 0;

    // Windows, in the shell's order (order of creation).
    virtual WindowRef window(const std::string& label) = 0;
    virtual std::vector<WindowRef> windows() = 0;
    virtual Result<WindowRef> build_window(WindowSettings settings) = 0;

    virtual Status set_app_menu(AppMenu menu) = 0;
    virtual Status build_tray(TraySettings settings) = 0;
    virtual bool has_tray(const std::string& id) = 0;

    virtual NotificationPlugin& notifications() = 0;
    virtual CredentialStore& credential_store() = 0;
    virtual UpdaterPlatform& updater() = 0;
    virtual Status open_in_browser(const std::string& url) = 0;

    // Asks the event loop to end with the code; the run-event handler sees the request.
    virtual void request_exit(int code) = 0;
};

}  // namespace morv
