// The application on GTK and WebKitGTK: the windows, the menu bar, the tray, the
// plug-ins and the main loop that the program's handlers run on.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/gtk/desktop_updater_platform.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_web_window.h"
#include "shell/gtk/libnotify_plugin.h"
#include "shell/gtk/secret_credential_store.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/web_engine.h"
#include "shell/shell_builder.h"

namespace morv {

class GtkApp : public App, public std::enable_shared_from_this<GtkApp> {
public:
    // Main thread only; the toolkit must be initialised.
    GtkApp(ShellBuilder builder, AppContext context);
    ~GtkApp() override;
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    // Initialises the plug-ins in the order of registration, then the web engine.
    // A second instance ends the process here.
    Status initialise();

    // Runs the main loop: setup first, then the handlers, until an exit request.
    [[noreturn]] void run(RunEventHandler on_run_event);

    const AppContext& context() const override { return context_; }
    ManagedStates& states() override { return states_; }
    AsyncRuntime& runtime() override { return runtime_; }
    Result<std::filesystem::path> data_folder() override;

    WindowRef window(const std::string& label) override;
    std::vector<WindowRef> windows() override;
    Result<WindowRef> build_window(WindowSettings settings) override;

    // A menu without submenus takes the menu bar away.
    Status set_app_menu(AppMenu menu) override;
    Status build_tray(TraySettings settings) override;
    bool has_tray(const std::string& id) override;

    NotificationPlugin& notifications() override;
    CredentialStore& credential_store() override { return credential_store_; }
    UpdaterPlatform& updater() override;
    Status open_in_browser(const std::string& url) override;

    void request_exit(int code) override;

private:
    Result<WindowRef> build_window_here(WindowSettings settings);
    Status set_app_menu_here(AppMenu menu);
    void give_menu_bar(GtkWebWindow& window);
    std::vector<std::shared_ptr<GtkWebWindow>> open_windows() const;
    std::shared_ptr<GtkWebWindow> window_for_view(WebKitWebView* view);

    void deliver_window_event(GtkWebWindow& window, const WindowEvent& event);
    void on_page_call(GtkWebWindow& window, PageCall call, std::shared_ptr<CallAnswer> answer);
    void on_menu_item(const std::string& id);
    void on_second_instance(std::vector<std::string> args, std::string cwd);

    void start_running();
    void exit_from_loop(std::optional<int> code);
    [[noreturn]] void finish(int code);
    void deliver_run_event(RunEvent event);
    static gboolean on_start(gpointer self);
    static gboolean on_termination_signal(gpointer self);

    ShellBuilder builder_;
    AppContext context_;
    ManagedStates states_;
    AsyncRuntime runtime_;
    SecretCredentialStore credential_store_;
    GtkTrayHost tray_;
    std::unique_ptr<LibnotifyPlugin> notifications_;
    std::unique_ptr<DesktopUpdaterPlatform> updater_;
    std::unique_ptr<SingleInstance> single_instance_;
    std::unique_ptr<WebEngine> engine_;

    mutable std::mutex windows_mutex_;
    std::vector<std::shared_ptr<GtkWebWindow>> windows_;  // in the order of creation
    std::optional<AppMenu> app_menu_;

    RunEventHandler on_run_event_;
    GMainLoop* loop_ = nullptr;
    bool setup_done_ = false;
    bool exiting_ = false;
    int exit_code_ = 0;
    // Hand-overs that came before setup had run.
    std::vector<std::pair<std::vector<std::string>, std::string>> early_hand_overs_;
};

}  // namespace morv
