#include "shell/gtk/gtk_app.h"

#include <glib-unix.h>

#include <csignal>

#include "shell/admission.h"
#include "shell/gtk/app_menu_bar.h"
#include "shell/gtk/command_channel.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/process_end.h"
#include "shell/gtk/system_browser.h"

namespace morv {
namespace {

GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
    const auto row = static_cast<std::size_t>(image.width) * 4;
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != row * static_cast<std::size_t>(image.height)) {
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                  image.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

// Runs `work` on the main thread and gives its result; from another thread this
// waits for it.
template <class T>
T run_on_main_thread(std::function<T()> work) {
    auto& queue = MainQueue::instance();
    if (queue.on_main_thread()) return work();
    return queue.ask<T>([work = std::move(work)](std::function<void(T)> answer) { answer(work()); });
}

}  // namespace

GtkApp::GtkApp(ShellBuilder builder, AppContext context)
    : builder_(std::move(builder)), context_(std::move(context)) {
    if (context_.default_window_icon) {
        if (auto icon = pixbuf_from(*context_.default_window_icon)) gtk_window_set_default_icon(icon.get());
    }
}

GtkApp::~GtkApp() {
    for (const auto& window : open_windows()) window->destroy_quietly();
}

Status GtkApp::initialise() {
    for (const auto kind : builder_.plugins) {
        switch (kind) {
        case PluginKind::notification:
            notifications_ = std::make_unique<LibnotifyPlugin>(context_.identity.product_name,
                                                               context_.identity.identifier);
            break;
        case PluginKind::updater:
            updater_ = std::make_unique<DesktopUpdaterPlatform>();
            break;
        case PluginKind::single_instance: {
            auto claimed = SingleInstance::claim(context_.identity.identifier,
                                                 [this](std::vector<std::string> args, std::string cwd) {
                                                     on_second_instance(std::move(args), std::move(cwd));
                                                 });
            if (!claimed) return claimed.failure();
            single_instance_ = std::move(*claimed);
            break;
        }
        }
    }
    auto engine = WebEngine::create(context_, [this](WebKitWebView* view, const std::string& url) {
        auto window = window_for_view(view);
        return window && window->allows_download(url);
    });
    if (!engine) return engine.failure();
    engine_ = std::move(*engine);
    return success();
}

Result<std::filesystem::path> GtkApp::data_folder() {
    if (context_.identity.identifier.empty()) return fail("Не удалось определить папку данных приложения.");
    return std::filesystem::path(g_get_user_data_dir()) / context_.identity.identifier;
}

// --- Windows ---

WindowRef GtkApp::window(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& window : windows_) {
        if (window->label() == label) return window;
    }
    return nullptr;
}

std::vector<WindowRef> GtkApp::windows() {
    std::lock_guard lock(windows_mutex_);
    return {windows_.begin(), windows_.end()};
}

std::vector<std::shared_ptr<GtkWebWindow>> GtkApp::open_windows() const {
    std::lock_guard lock(windows_mutex_);
    return windows_;
}

std::shared_ptr<GtkWebWindow> GtkApp::window_for_view(WebKitWebView* view) {
    std::lock_guard lock(windows_mutex_);
    for (const auto& window : windows_) {
        if (window->alive() && window->web_view() == view) return window;
    }
    return nullptr;
}

Result<WindowRef> GtkApp::build_window(WindowSettings settings) {
    return run_on_main_thread<Result<WindowRef>>(
        [this, settings = std::move(settings)]() mutable { return build_window_here(std::move(settings)); });
}

Result<WindowRef> GtkApp::build_window_here(WindowSettings settings) {
    if (settings.label.empty()) return fail("Окно без метки не может быть создано.");
    if (window(settings.label)) return fail("Окно с меткой «" + settings.label + "» уже существует.");
    auto web_context = engine_->context_for(settings.private_browsing_data);
    GtkWebWindow::Hooks hooks{
        [this](GtkWebWindow& window, const WindowEvent& event) { deliver_window_event(window, event); },
        [this](GtkWebWindow& window, PageCall call, std::shared_ptr<CallAnswer> answer) {
            on_page_call(window, std::move(call), std::move(answer));
        },
        [](const std::string& url) { (void)open_in_default_browser(url); },
    };
    const bool command_channel = gets_command_channel(context_, settings.label);
    auto window = GtkWebWindow::create(std::move(settings), std::move(web_context), context_.global_api_scripts,
                                       command_channel, std::move(hooks));
    {
        std::lock_guard lock(windows_mutex_);
        windows_.push_back(window);
    }
    give_menu_bar(*window);
    window->show_initially();
    return WindowRef(window);
}

void GtkApp::deliver_window_event(GtkWebWindow& window, const WindowEvent& event) {
    const WindowRef handle = window.shared_from_this();
    if (event.kind == WindowEvent::Kind::destroyed) {
        std::lock_guard lock(windows_mutex_);
        std::erase_if(windows_, [&](const auto& listed) { return listed.get() == &window; });
    }
    for (const auto& handler : builder_.window_handlers) handler(shared_from_this(), handle, event);
}

// --- Command channel ---

// Admission comes first: a refused call never reaches the dispatcher. A call that the
// dispatcher does not take is released unanswered.
void GtkApp::on_page_call(GtkWebWindow& window, PageCall call, std::shared_ptr<CallAnswer> answer) {
    const auto page = window.page_uri();
    const bool local = is_local_page(page);
    const auto admitted = admit_call(context_.grants, call.name, window.label(), window.label(), local, local ? "" : page);
    if (!admitted) return answer->reject(admitted.message());
    if (!builder_.dispatcher) return;
    builder_.dispatcher(CommandCall{std::move(call.name), std::move(call.args), window.shared_from_this(),
                                    shared_from_this(), std::move(answer)});
}

// --- Menus and tray ---

Status GtkApp::set_app_menu(AppMenu menu) {
    return run_on_main_thread<Status>([this, menu = std::move(menu)]() mutable { return set_app_menu_here(std::move(menu)); });
}

Status GtkApp::set_app_menu_here(AppMenu menu) {
    if (auto checked = check_app_menu(menu); !checked) return checked;
    app_menu_.reset();
    if (!menu.submenus.empty()) app_menu_ = std::move(menu);
    for (const auto& window : open_windows()) give_menu_bar(*window);
    return success();
}

// A window shows the application menu when one is set, and no menu bar otherwise.
void GtkApp::give_menu_bar(GtkWebWindow& window) {
    if (!window.alive()) return;
    if (!app_menu_) return window.set_menu_bar(nullptr, nullptr);
    auto accelerators = adopt(gtk_accel_group_new());
    MenuBarActions actions{
        [this](const std::string& id) { on_menu_item(id); },
        [this] { request_exit(0); },
        window.web_view(),
    };
    GtkWidget* bar = build_menu_bar(*app_menu_, accelerators.get(), std::move(actions));
    window.set_menu_bar(bar, std::move(accelerators));
}

void GtkApp::on_menu_item(const std::string& id) {
    const AppRef handle = shared_from_this();
    for (const auto& handler : builder_.menu_handlers) handler(handle, MenuEvent{id});
}

Status GtkApp::build_tray(TraySettings settings) {
    return run_on_main_thread<Status>([this, settings = std::move(settings)]() mutable {
        return tray_.build(std::move(settings), [this](const std::string& id) { on_menu_item(id); });
    });
}

bool GtkApp::has_tray(const std::string& id) {
    return run_on_main_thread<bool>([this, id] { return tray_.has(id); });
}

// --- Plug-ins ---

NotificationPlugin& GtkApp::notifications() {
    if (!notifications_) unrecoverable("the notification plug-in is not registered");
    return *notifications_;
}

UpdaterPlatform& GtkApp::updater() {
    if (!updater_) unrecoverable("the updater plug-in is not registered");
    return *updater_;
}

Status GtkApp::open_in_browser(const std::string& url) { return open_in_default_browser(url); }

void GtkApp::on_second_instance(std::vector<std::string> args, std::string cwd) {
    if (!setup_done_) {
        early_hand_overs_.emplace_back(std::move(args), std::move(cwd));
        return;
    }
    if (builder_.on_second_instance) builder_.on_second_instance(shared_from_this(), std::move(args), std::move(cwd));
}

// --- Main loop ---

void GtkApp::run(RunEventHandler on_run_event) {
    on_run_event_ = std::move(on_run_event);
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_idle_add_full(G_PRIORITY_HIGH, &GtkApp::on_start, this, nullptr);
    g_unix_signal_add(SIGTERM, &GtkApp::on_termination_signal, this);
    g_unix_signal_add(SIGINT, &GtkApp::on_termination_signal, this);
    g_main_loop_run(loop_);
    finish(exit_code_);
}

gboolean GtkApp::on_start(gpointer self) {
    run_guarded([&] { static_cast<GtkApp*>(self)->start_running(); });
    return G_SOURCE_REMOVE;
}

void GtkApp::start_running() {
    if (builder_.setup) {
        const auto status = builder_.setup(shared_from_this());
        if (!status) stop_process("application setup failed: " + status.message());
    }
    setup_done_ = true;
    deliver_run_event(RunEvent{RunEvent::Kind::ready, std::nullopt});
    auto early = std::move(early_hand_overs_);
    for (auto& [args, cwd] : early) on_second_instance(std::move(args), std::move(cwd));
}

// A signal to end is an exit request without a code.
gboolean GtkApp::on_termination_signal(gpointer self) {
    run_guarded([&] { static_cast<GtkApp*>(self)->exit_from_loop(std::nullopt); });
    return G_SOURCE_CONTINUE;
}

void GtkApp::request_exit(int code) {
    MainQueue::instance().post([self = shared_from_this(), code] { self->exit_from_loop(code); });
}

// The first exit request ends the loop; later ones find it ending.
void GtkApp::exit_from_loop(std::optional<int> code) {
    if (exiting_) return;
    exiting_ = true;
    deliver_run_event(RunEvent{RunEvent::Kind::exit_requested, code});
    exit_code_ = code.value_or(0);
    if (loop_) g_main_loop_quit(loop_);
}

void GtkApp::finish(int code) {
    for (const auto& window : open_windows()) window->destroy_quietly();
    deliver_run_event(RunEvent{RunEvent::Kind::exit, code});
    end_process(code);
}

void GtkApp::deliver_run_event(RunEvent event) {
    if (on_run_event_) on_run_event_(shared_from_this(), event);
}

}  // namespace morv
