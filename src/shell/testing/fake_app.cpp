/*
 * Answers the shell's application calls from in-memory lists that the observation methods later
 * copy out. Queries such as window() and has_tray() take their answer under mutex_, release it,
 * run the query hook and only then return, so a hook that changes the application affects later
 * answers and not the one in hand. build_window and build_tray read their failure switch first,
 * then check for a duplicate and store under one lock. mutex_ is not recursive, so hooks are
 * copied out and run unlocked, and find_live relies on its caller's lock.
 */
#include "shell/testing/fake_app.h"

#include <algorithm>
#include <utility>

#include "shell/local_origin.h"

namespace morv::testing {
namespace {

std::string initial_url(const WindowContent& content) {
    if (content.kind == WindowContent::Kind::local_page) return std::string(kLocalPageBase) + content.location;
    return content.location;
}

}  // namespace

FakeApp::FakeApp(AppContext context, std::filesystem::path data_dir, std::size_t workers)
    : context_(std::move(context)),
      data_dir_(std::move(data_dir)),
      failures_({"build_window", "build_tray", "set_app_menu", "data_folder", "open_in_browser"}),
      runtime_(workers) {}

// Calls a copy of the hook after the lock is released, so the hook may call this object again or
// even replace itself through set_on_query.
void FakeApp::queried(const std::string& query) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = on_query_;
    }
    if (hook) hook(query);
}

Result<std::filesystem::path> FakeApp::data_folder() {
    // Read before the hook runs: a hook that switches this failure on or off changes the next
    // call, not this one.
    std::optional<std::string> failure = failures_.failure_of("data_folder");
    queried("data_folder");
    if (failure) return morv::fail(std::move(*failure));
    return data_dir_;
}

// Destroyed windows stay in windows_, so several entries can share a label and a match must also
// be live. Null when there is none.
std::shared_ptr<FakeWindow> FakeApp::find_live(const std::string& label) const {
    auto found = std::ranges::find_if(windows_, [&](const std::shared_ptr<FakeWindow>& window) {
        return window->label() == label && !window->destroyed();
    });
    return found == windows_.end() ? nullptr : *found;
}

WindowRef FakeApp::window(const std::string& label) {
    WindowRef found;
    {
        std::lock_guard lock(mutex_);
        found = find_live(label);
    }
    // The answer is fixed by now. If the hook destroys the window, the caller still gets a
    // non-null reference, to a window that is already destroyed.
    queried("window " + label);
    return found;
}

std::vector<WindowRef> FakeApp::windows() {
    std::vector<WindowRef> live;
    {
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<FakeWindow>& window : windows_) {
            if (!window->destroyed()) live.push_back(window);
        }
    }
    queried("windows");
    return live;
}

Result<WindowRef> FakeApp::build_window(WindowSettings settings) {
    if (auto failure = failures_.failure_of("build_window")) return morv::fail(std::move(*failure));
    auto built = std::make_shared<FakeWindow>(settings.label, settings.visible, initial_url(settings.content));
    std::lock_guard lock(mutex_);
    // Check and insertion share one lock, so of two threads building the same label only one
    // succeeds. The refused window is dropped and leaves no trace in either list.
    if (find_live(settings.label)) {
        return morv::fail("window `" + settings.label + "` exists already");
    }
    windows_.push_back(built);
    built_windows_.push_back(std::move(settings));
    return WindowRef(built);
}

Status FakeApp::set_app_menu(AppMenu menu) {
    if (auto failure = failures_.failure_of("set_app_menu")) return morv::fail(std::move(*failure));
    std::lock_guard lock(mutex_);
    app_menu_ = std::move(menu);
    return success();
}

Status FakeApp::build_tray(TraySettings settings) {
    if (auto failure = failures_.failure_of("build_tray")) return morv::fail(std::move(*failure));
    std::lock_guard lock(mutex_);
    // Compares ids through the projection. Trays are never removed here, so an id stays taken for
    // the life of the object.
    if (std::ranges::find(trays_, settings.id, &TraySettings::id) != trays_.end()) {
        return morv::fail("tray `" + settings.id + "` exists already");
    }
    trays_.push_back(std::move(settings));
    return success();
}

bool FakeApp::has_tray(const std::string& id) {
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        found = std::ranges::find(trays_, id, &TraySettings::id) != trays_.end();
    }
    queried("has_tray " + id);
    return found;
}

Status FakeApp::open_in_browser(const std::string& url) {
    std::function<void(const std::string&)> browser;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the failure switch is read, so a refused address appears in
        // opened_urls() too, though the browser hook is not called for it.
        opened_urls_.push_back(url);
        browser = browser_;
    }
    if (auto failure = failures_.failure_of("open_in_browser")) return morv::fail(std::move(*failure));
    if (browser) browser(url);
    return success();
}

void FakeApp::request_exit(int code) {
    std::lock_guard lock(mutex_);
    exit_requests_.push_back(code);
}

// Skips the failure switch and the label check, so two live windows can share a label; window()
// then finds the earlier one and fake_window() the later.
std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label, bool visible, std::string url) {
    auto added = std::make_shared<FakeWindow>(std::move(label), visible, std::move(url));
    std::lock_guard lock(mutex_);
    windows_.push_back(added);
    return added;
}

void FakeApp::set_browser(std::function<void(const std::string& url)> hook) {
    std::lock_guard lock(mutex_);
    browser_ = std::move(hook);
}

void FakeApp::set_on_query(std::function<void(const std::string& query)> hook) {
    std::lock_guard lock(mutex_);
    on_query_ = std::move(hook);
}

std::shared_ptr<FakeWindow> FakeApp::fake_window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    // Searches from the back, so after a window is destroyed and its label built again, the newer
    // window is the one returned.
    auto found = std::ranges::find_if(windows_.rbegin(), windows_.rend(),
                                      [&](const std::shared_ptr<FakeWindow>& window) { return window->label() == label; });
    return found == windows_.rend() ? nullptr : *found;
}

std::vector<WindowSettings> FakeApp::built_windows() const {
    std::lock_guard lock(mutex_);
    return built_windows_;
}

std::optional<WindowSettings> FakeApp::settings_of(const std::string& label) const {
    std::lock_guard lock(mutex_);
    // Newest first, as in fake_window(). A label known only from add_window() has no settings and
    // gives nullopt.
    auto found = std::ranges::find_if(built_windows_.rbegin(), built_windows_.rend(),
                                      [&](const WindowSettings& settings) { return settings.label == label; });
    if (found == built_windows_.rend()) return std::nullopt;
    return *found;
}

std::optional<AppMenu> FakeApp::app_menu() const {
    std::lock_guard lock(mutex_);
    return app_menu_;
}

std::vector<TraySettings> FakeApp::trays() const {
    std::lock_guard lock(mutex_);
    return trays_;
}

std::vector<std::string> FakeApp::opened_urls() const {
    std::lock_guard lock(mutex_);
    return opened_urls_;
}

std::vector<int> FakeApp::exit_requests() const {
    std::lock_guard lock(mutex_);
    return exit_requests_;
}

}  // namespace morv::testing
