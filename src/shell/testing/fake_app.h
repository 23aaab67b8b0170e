// The application handle for unit tests. It carries the context and the data
// folder a test gives it, a real managed-state store and a real async runtime, and
// fakes for everything else: it records the windows it builds with their whole
// settings, the menu, the trays, opened addresses and exit requests, and fails on
// demand. Windows come in the order of their creation; destroyed windows are no
// longer found. A test can watch the queries as they are answered. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/testing/failure_switches.h"
#include "shell/testing/fake_credential_store.h"
#include "shell/testing/fake_notifications.h"
#include "shell/testing/fake_updater_platform.h"
#include "shell/testing/fake_window.h"

namespace morv::testing {

class FakeApp final : public App {
public:
    explicit FakeApp(AppContext context = {}, std::filesystem::path data_dir = {}, std::size_t workers = 2);

    const AppContext& context() const override { return context_; }
    ManagedStates& states() override { return states_; }
    AsyncRuntime& runtime() override { return runtime_; }

    // The folder given to the constructor; nothing is created.
    Result<std::filesystem::path> data_folder() override;

    WindowRef window(const std::string& label) override;
    std::vector<WindowRef> windows() override;
    // Builds a FakeWindow with the settings' label and visibility, showing
    // kLocalPageBase followed by the local page, or the external address. A label
    // that a live window has already is refused.
    Result<WindowRef> build_window(WindowSettings settings) override;

    Status set_app_menu(AppMenu menu) override;
    Status build_tray(TraySettings settings) override;
    bool has_tray(const std::string& id) override;

    FakeNotifications& notifications() override { return notifications_; }
    FakeCredentialStore& credential_store() override { return credential_store_; }
    FakeUpdaterPlatform& updater() override { return updater_; }
    // Records the address, then calls the browser hook, if any, on this thread.
    Status open_in_browser(const std::string& url) override;
    void request_exit(int code) override;

    // Test controls: fail("build_window"), "build_tray", "set_app_menu",
    // "data_folder" or "open_in_browser".
    void fail(std::string_view operation, std::string message = {}) { failures_.fail(operation, std::move(message)); }
    void succeed(std::string_view operation) { failures_.succeed(operation); }
    // Adds a window as if the shell had built it, without settings.
    std::shared_ptr<FakeWindow> add_window(std::string label, bool visible = true, std::string url = {});
    // Plays the system browser: called with every address the program opens. A hook
    // that has to wait for the opener to go on should start a thread of its own.
    void set_browser(std::function<void(const std::string& url)> hook);
    // Called on the caller's thread after each query of the application has been
    // answered, outside the double's lock, with "data_folder", "window <label>",
    // "windows" or "has_tray <id>". It may change the double or act on the program
    // under test; what it throws comes out of the query.
    void set_on_query(std::function<void(const std::string& query)> hook);

    // Observations.
    // The last window made with the label, destroyed or not; null when none was.
    std::shared_ptr<FakeWindow> fake_window(const std::string& label) const;
    // The settings of every window built, in order; tests call their handlers.
    std::vector<WindowSettings> built_windows() const;
    std::optional<WindowSettings> settings_of(const std::string& label) const;
    std::optional<AppMenu> app_menu() const;
    std::vector<TraySettings> trays() const;
    std::vector<std::string> opened_urls() const;
    std::vector<int> exit_requests() const;

private:
    // The live window with the label; called with the lock held.
    std::shared_ptr<FakeWindow> find_live(const std::string& label) const;
    // Runs the query hook, if any; called without the lock.
    void queried(const std::string& query);

    const AppContext context_;
    const std::filesystem::path data_dir_;
    FailureSwitches failures_;
    FakeNotifications notifications_;
    FakeCredentialStore credential_store_;
    FakeUpdaterPlatform updater_;
    ManagedStates states_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeWindow>> windows_;
    std::vector<WindowSettings> built_windows_;
    std::optional<AppMenu> app_menu_;
    std::vector<TraySettings> trays_;
    std::vector<std::string> opened_urls_;
    std::function<void(const std::string&)> browser_;
    std::function<void(const std::string&)> on_query_;
    std::vector<int> exit_requests_;

    // Last, so that it stops first: its tasks may still use everything above.
    AsyncRuntime runtime_;
};

}  // namespace morv::testing
