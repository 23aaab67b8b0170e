// Web-view windows as the program sees them: settings to build one, and the
// requests and queries it answers.
//
// Threading: every operation is carried out on the main thread. Called from
// another thread, a request (show, hide, focus, unminimize, destroy, navigate,
// set_cookie, delete_cookie, clear_browsing_data) is queued without waiting and
// succeeds once queued; requests queued by one thread run in their order. A query
// (visible, focused, minimized, url, cookies) waits for its answer. Called on the main
// thread, both run at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace morv {

struct Cookie {
    std::string name;
    std::string value;
    std::optional<std::string> domain;  // without a leading dot: host-only
    std::optional<std::string> path;
    bool secure = false;
    bool http_only = false;
    enum class SameSite { unset, none, lax, strict } same_site = SameSite::unset;
};

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// What a web view is asked to load: a page of the compiled-in asset table
// ("index.html") or an external address.
struct WindowContent {
    enum class Kind { local_page, external_url } kind = Kind::local_page;
    std::string location;

    static WindowContent local_page(std::string path) { return {Kind::local_page, std::move(path)}; }
    static WindowContent external_url(std::string url) { return {Kind::external_url, std::move(url)}; }
};

using NavigationHandler = std::function<bool(const std::string& url)>;
using NewWindowHandler = std::function<bool(const std::string& url, const std::string& features)>;
using DownloadHandler = std::function<bool(const std::string& url)>;
// How a web view lost its page.
enum class PageLoss {
    failed,      // its web process ended, or a load of the main frame failed
    over_bound,  // the shell ended its web process: the page asked more of it than its bound
};
// Called on the main thread, after the engine has reported it, when the web view
// has lost its page.
using PageLostHandler = std::function<void(PageLoss loss)>;

struct WindowSettings {
    std::string label;
    WindowContent content;
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    bool visible = true;
    bool private_browsing_data = false;
    bool developer_tools = false;
    NavigationHandler on_navigation;   // empty: every navigation is allowed
    NewWindowHandler on_new_window;    // answers whether a window may be opened
    DownloadHandler on_download;       // answers whether the download may go ahead
    PageLostHandler on_page_lost;      // empty: the engine shows its own error page
    // How many requests the page may make of the shell in one second: navigation
    // decisions (download links among them), address changes within the page and
    // permission requests together; a refused navigation or new window and a
    // download attempt each count as a twentieth of the bound. Past it the shell
    // ends the page's web process and reports the page lost (PageLoss::over_bound).
    // Empty: no bound.
    std::optional<int> requests_per_second;
};

class WebWindow {
public:
    virtual ~WebWindow() = default;

    virtual const std::string& label() const = 0;

    // Requests.
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status focus() = 0;
    virtual Status unminimize() = 0;
    virtual Status destroy() = 0;
    virtual Status navigate(const std::string& url) = 0;
    virtual Status set_cookie(const Cookie& cookie) = 0;
    // Removes the cookie of that name, domain and path.
    virtual Status delete_cookie(const Cookie& cookie) = 0;
    virtual Status clear_browsing_data() = 0;

    // Queries.
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_focused() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<std::string> url() = 0;
    virtual Result<std::vector<Cookie>> cookies_for(const std::string& url) = 0;
    // Every cookie the web view keeps, for any host and path.
    virtual Result<std::vector<Cookie>> all_cookies() = 0;
};

using WindowRef = std::shared_ptr<WebWindow>;

}  // namespace morv
