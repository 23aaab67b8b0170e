#include "shell/gtk/gtk_web_window.h"

#include <algorithm>
#include <string_view>

#include "common/url.h"
#include "shell/gtk/engine_settings.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/process_end.h"
#include "shell/gtk/soup_cookie.h"
#include "shell/local_origin.h"

namespace morv {
namespace {

constexpr const char* kWindowGone = "Окно уже закрыто.";
constexpr const char* kCookiesUnreadable = "Не удалось прочитать cookie окна.";

std::string content_address(const WindowContent& content) {
    if (content.kind == WindowContent::Kind::local_page) return std::string(kLocalPageBase) + content.location;
    return content.location;
}

// The engine's form of an address with an authority ("scheme://authority/path")
// up to and including the first "/" of its path: scheme, user information, host
// and port, which a same-document navigation keeps. Empty for other addresses.
std::string origin_prefix(std::string_view uri) {
    const auto authority = uri.find("://");
    if (authority == std::string_view::npos) return {};
    const auto path = uri.find('/', authority + 3);
    if (path == std::string_view::npos) return {};
    return std::string(uri.substr(0, path + 1));
}

WebKitCookieManager* cookie_manager(WebKitWebContext* web_context) {
    return webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(web_context));
}

}  // namespace

std::shared_ptr<GtkWebWindow> GtkWebWindow::create(WindowSettings settings, GObjectPtr<WebKitWebContext> web_context,
                                                   const std::vector<std::string>& scripts, bool command_channel,
                                                   Hooks hooks) {
    std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(std::move(settings), std::move(hooks)));
    window->build(std::move(web_context), scripts, command_channel);
    return window;
}

GtkWebWindow::GtkWebWindow(WindowSettings settings, Hooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)) {
    if (settings_.requests_per_second) request_bound_.emplace(*settings_.requests_per_second);
}

GtkWebWindow::~GtkWebWindow() = default;

void GtkWebWindow::build(GObjectPtr<WebKitWebContext> web_context, const std::vector<std::string>& scripts,
                         bool command_channel) {
    web_context_ = std::move(web_context);
    PageCallHandler on_call = [weak = weak_from_this()](PageCall call, std::shared_ptr<CallAnswer> answer) {
        auto self = weak.lock();
        if (self && self->alive()) self->hooks_.on_page_call(*self, std::move(call), std::move(answer));
    };
    auto channel = command_channel ? make_command_channel(scripts, std::move(on_call)) : make_page_scripts(scripts);
    auto settings = adopt(webkit_settings_new_with_settings("enable-developer-extras", settings_.developer_tools,
                                                            "javascript-can-open-windows-automatically", FALSE,
                                                            nullptr));
    if (settings_.content.kind == WindowContent::Kind::local_page) apply_local_page_settings(settings.get());
    // No page takes over the screen; permission requests, pointer lock among
    // them, are refused as they come.
    webkit_settings_set_enable_fullscreen(settings.get(), FALSE);
    view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
                                    channel.get(), "settings", settings.get(), nullptr));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), settings_.title.c_str());
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_box_pack_end(GTK_BOX(box_), view_, TRUE, TRUE, 0);
    if (settings_.min_inner_size) {
        gtk_widget_set_size_request(view_, settings_.min_inner_size->width, settings_.min_inner_size->height);
    }
    apply_default_size();
    connect_signals();
    webkit_web_view_load_uri(web_view(), content_address(settings_.content).c_str());
    gtk_widget_show_all(box_);
}

void GtkWebWindow::show_initially() {
    if (settings_.visible && alive()) gtk_widget_show(window_);
}

void GtkWebWindow::connect_signals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWebWindow::on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWebWindow::on_destroy), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkWebWindow::on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebWindow::on_load_changed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&GtkWebWindow::on_uri_changed), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkWebWindow::on_permission_request), this);
    if (settings_.on_page_lost) {
        g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkWebWindow::on_load_failed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWebWindow::on_web_process_terminated), this);
    }
    if (!settings_.developer_tools) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(web_view());
        g_signal_connect(inspector, "open-window", G_CALLBACK(&GtkWebWindow::on_inspector_opens), this);
        g_signal_connect(inspector, "attach", G_CALLBACK(&GtkWebWindow::on_inspector_opens), this);
    }
}

int GtkWebWindow::menu_bar_height() const {
    if (!menu_bar_) return 0;
    int natural = 0;
    gtk_widget_get_preferred_height(menu_bar_, nullptr, &natural);
    return natural;
}

void GtkWebWindow::apply_default_size() {
    const auto& inner = settings_.inner_size;
    if (inner.width <= 0 || inner.height <= 0) return;
    gtk_window_set_default_size(GTK_WINDOW(window_), inner.width, inner.height + menu_bar_height());
}

void GtkWebWindow::set_menu_bar(GtkWidget* bar, GObjectPtr<GtkAccelGroup> accelerators) {
    const int old_height = menu_bar_height();
    if (menu_bar_) gtk_widget_destroy(menu_bar_);
    if (accelerators_) gtk_window_remove_accel_group(GTK_WINDOW(window_), accelerators_.get());
    menu_bar_ = bar;
    accelerators_ = std::move(accelerators);
    if (menu_bar_) {
        gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
        gtk_widget_show_all(menu_bar_);
    }
    if (accelerators_) gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_.get());
    apply_default_size();
    if (gtk_widget_get_mapped(window_)) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        gtk_window_resize(GTK_WINDOW(window_), width, height + menu_bar_height() - old_height);
    }
}

void GtkWebWindow::destroy_quietly() {
    quiet_ = true;
    if (alive()) gtk_widget_destroy(window_);
}

std::string GtkWebWindow::page_uri() const {
    if (!committed_uri_.empty() || !view_) return committed_uri_;
    const char* loading = webkit_web_view_get_uri(web_view());
    return loading ? loading : "";
}

bool GtkWebWindow::allows_download(const std::string& url) {
    return count_request(refused_request_weight()) && settings_.on_download && settings_.on_download(url);
}

// A download costs the engine more than any other request of a page: a load in
// the network process and an activity of its process that last until the
// download has ended. A page makes it, as it makes a navigation or a window that
// is refused, on its user's action, and a page that makes many is working
// against the shell. Each counts as a twentieth of the page's bound in a second,
// which leaves a page more of them than its user can ask for.
int GtkWebWindow::refused_request_weight() const {
    constexpr int kRefusedRequestsPerBound = 20;
    return request_bound_ ? std::max(1, *settings_.requests_per_second / kRefusedRequestsPerBound) : 1;
}

void GtkWebWindow::offer_new_window(const std::string& url) {
    if (settings_.on_new_window && settings_.on_new_window(url, "")) hooks_.on_allowed_new_window(url);
}

bool GtkWebWindow::count_request(int weight) {
    if (!request_bound_) return true;
    if (request_bound_->exceeded()) return false;
    if (request_bound_->admit(RequestBound::Clock::now(), weight)) return true;
    // Past the bound once: from then on every request is refused, and the page is
    // ended just this once, now.
    report_page_lost(PageLoss::over_bound);
    return false;
}

// --- Requests and queries ---

Status GtkWebWindow::request(std::function<void(GtkWebWindow&)> work) {
    auto& queue = MainQueue::instance();
    if (queue.on_main_thread()) {
        if (!alive()) return fail(kWindowGone);
        work(*this);
        return success();
    }
    queue.post([self = shared_from_this(), work = std::move(work)] {
        if (self->alive()) work(*self);
    });
    return success();
}

template <class T>
Result<T> GtkWebWindow::query(std::function<void(GtkWebWindow&, Answer<T>)> start) {
    return MainQueue::instance().ask<Result<T>>(
        [self = shared_from_this(), start = std::move(start)](Answer<T> answer) {
            if (!self->alive()) return answer(fail(kWindowGone));
            start(*self, std::move(answer));
        });
}

void GtkWebWindow::run_data_operation(DataOperation operation) {
    data_operations_.push_back(std::move(operation));
    start_next_data_operation();
}

void GtkWebWindow::start_next_data_operation() {
    if (data_operation_running_ || data_operations_.empty()) return;
    data_operation_running_ = true;
    auto operation = std::move(data_operations_.front());
    data_operations_.pop_front();
    operation([self = shared_from_this()] {
        self->data_operation_running_ = false;
        self->start_next_data_operation();
    });
}

Status GtkWebWindow::show() {
    return request([](GtkWebWindow& self) { gtk_widget_show(self.window_); });
}

Status GtkWebWindow::hide() {
    return request([](GtkWebWindow& self) { gtk_widget_hide(self.window_); });
}

Status GtkWebWindow::focus() {
    return request([](GtkWebWindow& self) { gtk_window_present(self.gtk_window()); });
}

Status GtkWebWindow::unminimize() {
    return request([](GtkWebWindow& self) { gtk_window_deiconify(self.gtk_window()); });
}

Status GtkWebWindow::destroy() {
    return request([](GtkWebWindow& self) { gtk_widget_destroy(self.window_); });
}

Status GtkWebWindow::navigate(const std::string& url) {
    if (!parse_url(url)) return fail("Недопустимый адрес страницы.");
    return request([url](GtkWebWindow& self) { webkit_web_view_load_uri(self.web_view(), url.c_str()); });
}

// The cookie goes to the main thread made once, in the engine's form, whose value
// is wiped when it is freed: no plain copy of a secret value is left behind.
Status GtkWebWindow::change_cookie(const Cookie& cookie, CookieChange start, CookieChangeFinish finish) {
    auto converted = to_soup_cookie(cookie);
    if (!converted) return converted.failure();
    std::shared_ptr<SoupCookie> made(std::move(converted).value().release(), SoupCookieFree{});
    return request([made, start, finish](GtkWebWindow& self) {
        self.run_data_operation([&self, made, start, finish](std::function<void()> done) {
            if (!self.alive()) return done();
            auto completion = on_completion([finish, done](GObject* manager, GAsyncResult* result) {
                finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
                done();
            });
            start(cookie_manager(self.web_context_.get()), made.get(), nullptr, completion.callback,
                  completion.user_data);
        });
    });
}

Status GtkWebWindow::set_cookie(const Cookie& cookie) {
    return change_cookie(cookie, &webkit_cookie_manager_add_cookie, &webkit_cookie_manager_add_cookie_finish);
}

Status GtkWebWindow::delete_cookie(const Cookie& cookie) {
    return change_cookie(cookie, &webkit_cookie_manager_delete_cookie, &webkit_cookie_manager_delete_cookie_finish);
}

Status GtkWebWindow::clear_browsing_data() {
    return request([](GtkWebWindow& self) {
        self.run_data_operation([&self](std::function<void()> done) {
            // A window destroyed meanwhile took its private data with it.
            if (!self.alive()) return done();
            auto completion = on_completion([done](GObject* manager, GAsyncResult* result) {
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
                done();
            });
            webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(self.web_context_.get()),
                                              WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, completion.callback,
                                              completion.user_data);
        });
    });
}

Result<bool> GtkWebWindow::is_visible() {
    return query<bool>([](GtkWebWindow& self, Answer<bool> answer) { answer(gtk_widget_get_visible(self.window_) != FALSE); });
}

Result<bool> GtkWebWindow::is_focused() {
    return query<bool>([](GtkWebWindow& self, Answer<bool> answer) { answer(gtk_window_is_active(self.gtk_window()) != FALSE); });
}

Result<bool> GtkWebWindow::is_minimized() {
    return query<bool>([](GtkWebWindow& self, Answer<bool> answer) {
        GdkWindow* surface = gtk_widget_get_window(self.window_);
        answer(surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0);
    });
}

Result<std::string> GtkWebWindow::url() {
    return query<std::string>([](GtkWebWindow& self, Answer<std::string> answer) {
        auto uri = self.page_uri();
        if (uri.empty()) return answer(fail("Адрес страницы окна неизвестен."));
        answer(std::move(uri));
    });
}

Result<std::vector<Cookie>> GtkWebWindow::list_cookies(CookieListing start, CookieListingFinish finish) {
    return query<std::vector<Cookie>>([start, finish](GtkWebWindow& self, Answer<std::vector<Cookie>> answer) {
        self.run_data_operation([&self, start, finish, answer](std::function<void()> done) {
            if (!self.alive()) {
                answer(fail(kWindowGone));
                return done();
            }
            auto completion = on_completion([finish, answer, done](GObject* manager, GAsyncResult* result) {
                GError* error = nullptr;
                GList* list = finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
                if (error) {
                    g_error_free(error);
                    answer(fail(kCookiesUnreadable));
                } else {
                    std::vector<Cookie> cookies;
                    for (GList* item = list; item; item = item->next) {
                        cookies.push_back(from_soup_cookie(static_cast<SoupCookie*>(item->data)));
                    }
                    g_list_free_full(list, [](gpointer cookie) { free_soup_cookie(static_cast<SoupCookie*>(cookie)); });
                    answer(std::move(cookies));
                }
                done();
            });
            start(cookie_manager(self.web_context_.get()), completion.callback, completion.user_data);
        });
    });
}

Result<std::vector<Cookie>> GtkWebWindow::cookies_for(const std::string& url) {
    return list_cookies(
        [url](WebKitCookieManager* manager, GAsyncReadyCallback callback, gpointer user_data) {
            webkit_cookie_manager_get_cookies(manager, url.c_str(), nullptr, callback, user_data);
        },
        &webkit_cookie_manager_get_cookies_finish);
}

Result<std::vector<Cookie>> GtkWebWindow::all_cookies() {
    return list_cookies(
        [](WebKitCookieManager* manager, GAsyncReadyCallback callback, gpointer user_data) {
            webkit_cookie_manager_get_all_cookies(manager, nullptr, callback, user_data);
        },
        &webkit_cookie_manager_get_all_cookies_finish);
}

// --- Signals ---

gboolean GtkWebWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    return run_guarded([&]() -> gboolean {
        auto& window = *static_cast<GtkWebWindow*>(self);
        bool keep_open = false;
        if (!window.quiet_) {
            window.hooks_.on_event(window, WindowEvent{WindowEvent::Kind::close_requested, &keep_open});
        }
        return keep_open ? TRUE : FALSE;
    });
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
    run_guarded([&] { static_cast<GtkWebWindow*>(self)->on_destroyed(); });
}

void GtkWebWindow::on_destroyed() {
    const auto keep = shared_from_this();
    window_ = nullptr;
    view_ = nullptr;
    box_ = nullptr;
    menu_bar_ = nullptr;
    accelerators_.reset();
    web_context_.reset();
    if (!quiet_) hooks_.on_event(*this, WindowEvent{WindowEvent::Kind::destroyed});
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
    return run_guarded([&]() -> gboolean {
        auto& window = *static_cast<GtkWebWindow*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            if (window.count_request(window.refused_request_weight())) window.offer_new_window(url);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Every decision counts against the page's bound: a link of the page's
        // own, a download link, which the engine asks about as a navigation before
        // it is a download and which the page's next one may replace before it
        // gets that far, and a refused address.
        const bool refused = window.settings_.on_navigation && !window.settings_.on_navigation(url);
        if (!window.count_request(refused ? window.refused_request_weight() : 1) || refused) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    });
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    return run_guarded([&]() -> GtkWidget* {
        static_cast<GtkWebWindow*>(self)->offer_new_window(
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        return nullptr;
    });
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    if (event != WEBKIT_LOAD_COMMITTED || !window.alive()) return;
    run_guarded([&] { window.commit_uri(webkit_web_view_get_uri(view)); });
}

void GtkWebWindow::commit_uri(const char* uri) {
    committed_uri_ = uri ? uri : "";
    committed_origin_prefix_ = origin_prefix(committed_uri_);
}

void GtkWebWindow::on_uri_changed(GObject*, GParamSpec*, gpointer self) {
    run_guarded([&] { static_cast<GtkWebWindow*>(self)->follow_uri(); });
}

// A new address within the committed page's origin (a fragment, the history API)
// belongs to the same document and counts against the page's bound; one
// elsewhere counts only once it is committed.
void GtkWebWindow::follow_uri() {
    if (!alive()) return;
    const char* uri = webkit_web_view_get_uri(web_view());
    if (!uri || committed_origin_prefix_.empty() || !std::string_view(uri).starts_with(committed_origin_prefix_)) {
        return;
    }
    if (count_request()) committed_uri_ = uri;
}

// A load that was only stopped (a newer one began, or a handler refused it) leaves
// the page as it was. Any other failure of the main frame takes the page away;
// the handler is told in place of the engine's error page.
gboolean GtkWebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
    const bool stopped = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         g_error_matches(error, WEBKIT_POLICY_ERROR,
                                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (stopped) return FALSE;
    run_guarded([&] { static_cast<GtkWebWindow*>(self)->report_page_lost(PageLoss::failed); });
    return TRUE;
}

// The one web process ended on request is the one this window ends past its
// bound, and that loss has been reported already.
void GtkWebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    run_guarded([&] { static_cast<GtkWebWindow*>(self)->report_page_lost(PageLoss::failed); });
}

gboolean GtkWebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    webkit_permission_request_deny(request);
    run_guarded([&] { static_cast<GtkWebWindow*>(self)->count_request(); });
    return TRUE;
}

// The handler runs after the engine's signal has returned, so that it may replace
// the page or destroy the window. A page past its bound has its web process ended
// first, out of the engine's signal too.
void GtkWebWindow::report_page_lost(PageLoss loss) {
    MainQueue::instance().post([weak = weak_from_this(), loss] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        if (loss == PageLoss::over_bound) webkit_web_view_terminate_web_process(self->web_view());
        if (self->settings_.on_page_lost) self->settings_.on_page_lost(loss);
    });
}

gboolean GtkWebWindow::on_inspector_opens(WebKitWebInspector*, gpointer) { return TRUE; }

}  // namespace morv
