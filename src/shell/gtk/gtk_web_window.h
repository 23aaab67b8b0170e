// A program window: a toplevel with the application menu bar (once one is set)
// over a web view. The window carries out every operation on the main thread, as
// window.h describes; the rest of its interface is for the main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/command_call.h"
#include "shell/gtk/command_channel.h"
#include "shell/events.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/request_bound.h"
#include "shell/window.h"

namespace morv {

class GtkWebWindow : public WebWindow, public std::enable_shared_from_this<GtkWebWindow> {
public:
    // What the application does for its windows.
    struct Hooks {
        std::function<void(GtkWebWindow& window, const WindowEvent& event)> on_event;
        std::function<void(GtkWebWindow& window, PageCall call, std::shared_ptr<CallAnswer> answer)> on_page_call;
        // A request for a new window that the new-window handler allowed: this shell
        // opens no child windows, the address goes to the system browser.
        std::function<void(const std::string& url)> on_allowed_new_window;
    };

    // Builds the window, hidden, with its web view in `web_context`, and starts
    // loading the content. Every page gets the scripts; only with `command_channel`
    // does it get the message handler that carries calls to the application.
    static std::shared_ptr<GtkWebWindow> create(WindowSettings settings, GObjectPtr<WebKitWebContext> web_context,
                                                const std::vector<std::string>& scripts, bool command_channel,
                                                Hooks hooks);
    ~GtkWebWindow() override;

    bool alive() const { return window_ != nullptr; }
    WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view_); }
    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

    // The address of the page that the web view shows: the last one committed, or
    // followed within its origin. Before the first commit, the address being loaded.
    std::string page_uri() const;
    // Asks the download handler; the attempt counts against the page's bound.
    bool allows_download(const std::string& url);

    // Shows the window when its settings ask for it.
    void show_initially();
    // Puts the bar at the top in place of the previous one, keeping the inner size.
    void set_menu_bar(GtkWidget* bar, GObjectPtr<GtkAccelGroup> accelerators);
    // Destroys the window without reporting events: the process is ending.
    void destroy_quietly();

    const std::string& label() const override { return settings_.label; }

    Status show() override;
    Status hide() override;
    Status focus() override;
    Status unminimize() override;
    Status destroy() override;
    Status navigate(const std::string& url) override;
    Status set_cookie(const Cookie& cookie) override;
    Status delete_cookie(const Cookie& cookie) override;
    Status clear_browsing_data() override;

    Result<bool> is_visible() override;
    Result<bool> is_focused() override;
    Result<bool> is_minimized() override;
    Result<std::string> url() override;
    Result<std::vector<Cookie>> cookies_for(const std::string& url) override;
    Result<std::vector<Cookie>> all_cookies() override;

private:
    template <class T>
    using Answer = std::function<void(Result<T>)>;
    // An asynchronous operation on the web view's data; it calls `done` when finished.
    using DataOperation = std::function<void(std::function<void()> done)>;

    GtkWebWindow(WindowSettings settings, Hooks hooks);
    void build(GObjectPtr<WebKitWebContext> web_context, const std::vector<std::string>& scripts,
               bool command_channel);
    void connect_signals();
    void apply_default_size();
    int menu_bar_height() const;

    Status request(std::function<void(GtkWebWindow&)> work);
    template <class T>
    Result<T> query(std::function<void(GtkWebWindow&, Answer<T>)> start);
    // Runs the web view's data operations one after another, in the order they came.
    void run_data_operation(DataOperation operation);
    void start_next_data_operation();
    // Adds or deletes one cookie through the cookie manager: `start` begins the
    // change, and `finish` is its matching finish function.
    using CookieChange = void (*)(WebKitCookieManager*, SoupCookie*, GCancellable*, GAsyncReadyCallback, gpointer);
    using CookieChangeFinish = gboolean (*)(WebKitCookieManager*, GAsyncResult*, GError**);
    Status change_cookie(const Cookie& cookie, CookieChange start, CookieChangeFinish finish);
    // Lists cookies through the cookie manager: `start` begins the listing, and
    // `finish` is its matching finish function.
    using CookieListing = std::function<void(WebKitCookieManager*, GAsyncReadyCallback, gpointer)>;
    using CookieListingFinish = GList* (*)(WebKitCookieManager*, GAsyncResult*, GError**);
    Result<std::vector<Cookie>> list_cookies(CookieListing start, CookieListingFinish finish);

    void offer_new_window(const std::string& url);
    void commit_uri(const char* uri);
    void follow_uri();
    void on_destroyed();
    void report_page_lost(PageLoss loss);
    // Counts a request of the page, as `weight` requests, against its bound; past
    // the bound, ends the page. False once the page is past its bound.
    bool count_request(int weight = 1);
    // The weight of a download, a refused navigation and a refused new window.
    int refused_request_weight() const;

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_inspector_opens(WebKitWebInspector*, gpointer self);

    const WindowSettings settings_;
    const Hooks hooks_;
    GtkWidget* window_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkWidget* view_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    GObjectPtr<GtkAccelGroup> accelerators_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::string committed_uri_;
    // The committed address up to the first "/" of its path: an address change
    // that keeps it stays within the page's origin.
    std::string committed_origin_prefix_;
    std::optional<RequestBound> request_bound_;
    bool quiet_ = false;
    std::deque<DataOperation> data_operations_;
    bool data_operation_running_ = false;
};

}  // namespace morv
