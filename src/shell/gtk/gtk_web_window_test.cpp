/*
 * Opens real windows and web views through the shared test application and checks them against
 * what their handlers, the widgets and the shell's record show. A test fills in a WindowSettings,
 * opens it with the fixture, and acts through a window operation, a page script or a GTK call.
 * Since the engine and GTK answer through the main loop, the test then iterates that loop until a
 * condition holds. Where nothing should happen, it lets a fixed time pass or waits for a
 * comparable event that does happen. The tests that need https pages start a local server and are
 * skipped when it cannot run.
 */
#include "shell/gtk/gtk_web_window.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

// The cookie tests use this only as the address to look cookies up for. None of them loads it, so
// no server has to answer there.
constexpr std::string_view kServiceOrigin = "https://localhost:18443/";

// Name, host and path are the same in every call, so in one cookie store a later cookie replaces
// an earlier one and only the value tells which was written last. The `__Host-` prefix obliges a
// browser to accept the cookie only when it is secure, has the path "/" and names no domain
// attribute.
Cookie session_cookie(std::string value) {
    return Cookie{"__Host-morv_desktop_session", std::move(value), "localhost", "/", true, true,
                  Cookie::SameSite::strict};
}

// Counts every toplevel of the process, hidden ones included, so a result means something only
// next to a count taken earlier in the same test.
int toplevel_count() {
    GList* toplevels = gtk_window_list_toplevels();
    const int count = static_cast<int>(g_list_length(toplevels));
    // Only the list itself belongs to the caller; the widgets in it are not referenced and must
    // not be released here.
    g_list_free(toplevels);
    return count;
}

// Keeps the main loop turning for the whole time instead of sleeping, so that an unwanted event
// gets its chance to arrive. The limit is a second longer than the wait, so the clock condition
// ends it and not the limit.
void settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    iterate_until([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}

std::vector<std::string> labels_of(const std::vector<WindowRef>& windows) {
    std::vector<std::string> labels;
    for (const auto& window : windows) labels.push_back(window->label());
    return labels;
}

class WebWindowTest : public ShellTest {
protected:
    // Private data gives each test an empty cookie store of its own, so no cookie left by another
    // window can change the counts.
    WindowSettings private_window(std::string label) {
        auto settings = local_window(std::move(label));
        settings.private_browsing_data = true;
        settings.visible = false;
        return settings;
    }
};

TEST_F(WebWindowTest, TheWindowHasItsTitleInnerSizeAndMinimumSize) {
    auto settings = local_window("sized");
    settings.title = "MORV · вход и уведомления";
    settings.inner_size = {800, 600};
    settings.min_inner_size = LogicalSize{640, 500};
    auto window = open_window(std::move(settings));
    // The web view is measured rather than the window, because the inner size is the room left for
    // the page.
    GtkWidget* view = GTK_WIDGET(window->web_view());
    EXPECT_STREQ(gtk_window_get_title(window->gtk_window()), "MORV · вход и уведомления");
    // GTK allocates the size in the main loop, so the width has to be waited for. One allocation
    // sets both dimensions, so the height can be read right after.
    EXPECT_TRUE(iterate_until([&] { return gtk_widget_get_allocated_width(view) == 800; }));
    EXPECT_EQ(gtk_widget_get_allocated_height(view), 600);

    // 100 by 100 lies below the minimum in both directions, so the view has to stop at 640 by 500.
    // The resize takes effect later in the main loop, hence the wait before measuring.
    gtk_window_resize(window->gtk_window(), 100, 100);
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(gtk_widget_get_allocated_width(view), 640);
    EXPECT_EQ(gtk_widget_get_allocated_height(view), 500);
}

TEST_F(WebWindowTest, AWindowBuiltHiddenShowsAndHidesOnRequest) {
    auto settings = local_window("hidden");
    settings.visible = false;
    auto window = open_window(std::move(settings));
    // Queries on the main thread answer before they return, so each state can be checked straight
    // after the request that leads to it.
    EXPECT_EQ(window->is_visible().value(), false);
    ASSERT_TRUE(window->show().ok());
    EXPECT_EQ(window->is_visible().value(), true);
    EXPECT_EQ(window->is_minimized().value(), false);
    ASSERT_TRUE(window->hide().ok());
    EXPECT_EQ(window->is_visible().value(), false);
}

TEST_F(WebWindowTest, WindowsAreListedInTheirOrderOfCreationUntilDestroyed) {
    auto app = test_app();
    open_window(local_window("first"));
    open_window(local_window("second"));
    open_window(local_window("third"));
    EXPECT_EQ(labels_of(app->windows()), (std::vector<std::string>{"first", "second", "third"}));
    // A label names one living window: building another "second" fails while the first still
    // exists, and the list keeps its three entries.
    EXPECT_FALSE(app->build_window(local_window("second")).ok());

    // The request runs at once on the main thread, so the list and the lookup already lack the
    // window on the next line.
    ASSERT_TRUE(app->window("second")->destroy().ok());
    EXPECT_EQ(labels_of(app->windows()), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(app->window("second"), nullptr);
    std::lock_guard lock(shell_record().mutex);
    // Destroying by request skips the close question: the record holds a destroyed event and no
    // close_requested before it.
    EXPECT_EQ(shell_record().window_events,
              (std::vector<std::pair<std::string, WindowEvent::Kind>>{{"second", WindowEvent::Kind::destroyed}}));
}

TEST_F(WebWindowTest, ACloseRequestIsReportedAndAHandlerCanRefuseIt) {
    {
        // The inner block gives the mutex back before the windows open and their events are
        // recorded.
        std::lock_guard lock(shell_record().mutex);
        shell_record().refuse_close = {"kept"};
    }
    auto kept = open_window(local_window("kept"));
    auto closed = open_window(local_window("closed"));
    gtk_window_close(kept->gtk_window());
    gtk_window_close(closed->gtk_window());
    // The window that may close serves as the marker. The kept one was asked first, so once the
    // other is gone its request has been handled too.
    ASSERT_TRUE(iterate_until([&] { return !closed->alive(); }));
    EXPECT_TRUE(kept->alive());
    std::lock_guard lock(shell_record().mutex);
    // The refused window stops at its request, while the other goes on from close_requested to
    // destroyed.
    EXPECT_EQ(shell_record().window_events, (std::vector<std::pair<std::string, WindowEvent::Kind>>{
                                                {"kept", WindowEvent::Kind::close_requested},
                                                {"closed", WindowEvent::Kind::close_requested},
                                                {"closed", WindowEvent::Kind::destroyed},
                                            }));
}

TEST_F(WebWindowTest, ANavigationTheHandlerRefusesDoesNotLoad) {
    std::vector<std::string> offered;
    auto settings = local_window("guarded");
    settings.on_navigation = [&](const std::string& url) {
        offered.push_back(url);
        // Both refused addresses contain the word, "refused.html" and "refused-too.html"; the
        // index page does not, with or without a fragment.
        return url.find("refused") == std::string::npos;
    };
    auto window = open_window(std::move(settings));
    ASSERT_EQ(window->url().value(), "morvapp://localhost/index.html");

    // The status says only that the request was taken. The handler's refusal does not turn it into
    // an error; it shows in the address staying the same.
    ASSERT_TRUE(window->navigate("morvapp://localhost/refused.html").ok());
    ASSERT_TRUE(run_page_script(window->web_view(), "location.href = 'morvapp://localhost/refused-too.html';").ok());
    // The first load is offered to the handler as well, so three offers are the index page plus
    // the two refused ones. That is why the checks below start at index 1.
    ASSERT_TRUE(iterate_until([&] { return offered.size() >= 3; }));
    // Being offered comes before any load, so a page let through by mistake needs this time to
    // replace the address.
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(window->url().value(), "morvapp://localhost/index.html");

    // After two refusals the window must still follow an allowed address.
    ASSERT_TRUE(window->navigate("morvapp://localhost/index.html#allowed").ok());
    ASSERT_TRUE(iterate_until([&] { return window->url().value() == "morvapp://localhost/index.html#allowed"; }));
    EXPECT_EQ(offered.at(1), "morvapp://localhost/refused.html");
    EXPECT_EQ(offered.at(2), "morvapp://localhost/refused-too.html");
}

TEST_F(WebWindowTest, ARequestForANewWindowOpensNothing) {
    std::vector<std::string> requested;
    auto settings = local_window("opener");
    settings.on_new_window = [&](const std::string& url, const std::string&) {
        requested.push_back(url);
        return false;
    };
    auto window = open_window(std::move(settings));
    // Taken once the window exists, so that any toplevel added later can come only from the
    // script's requests.
    const int toplevels = toplevel_count();
    // Tries both ways a page asks for a window: a call to window.open, which must return null to
    // the script, and a click on a link with a "_blank" target.
    auto opened = run_page_script(window->web_view(), R"js(
        const opened = window.open('morvapp://localhost/popup.html');
        const link = document.createElement('a');
        link.href = 'morvapp://localhost/blank-target.html';
        link.target = '_blank';
        document.body.appendChild(link);
        link.click();
        return opened === null;
    )js");
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(*opened, true);
    // The link's request may reach the handler after the script has returned, so both are waited
    // for before the toplevels are counted.
    ASSERT_TRUE(iterate_until([&] { return requested.size() == 2; }));
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(toplevel_count(), toplevels);
    EXPECT_EQ(requested, (std::vector<std::string>{"morvapp://localhost/popup.html",
                                                   "morvapp://localhost/blank-target.html"}));
    EXPECT_EQ(test_app()->windows().size(), 1u);
}

TEST_F(WebWindowTest, ARefusedDownloadWritesNothing) {
    // The "attachment" disposition turns a plain navigation to the route into a download, and its
    // file name is the one looked for on disk.
    const nlohmann::json attachment{{"headers",
                                     {{"Content-Type", "application/octet-stream"},
                                      {"Content-Disposition", "attachment; filename=\"payload.bin\""}}},
                                    {"body", "payload"}};
    auto allowed_attachment = attachment;
    allowed_attachment["headers"]["Content-Disposition"] = "attachment; filename=\"allowed.bin\"";
    TrustedPageServer server(nlohmann::json{{"routes", {{"/refused.bin", attachment}, {"/allowed.bin", allowed_attachment}}},
                              {"default", {{"headers", {{"Content-Type", "text/html"}}}, {"body", "<p>page</p>"}}}});
    if (!server.running()) GTEST_SKIP() << "no test certificate in this build";
    // Where the engine puts a download that nobody places: the download folder, or home.
    const char* download_folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path downloads = download_folder ? download_folder : g_get_home_dir();
    std::vector<std::string> offered;
    // `allow` is captured by value because the parameter ends when this lambda returns, whereas
    // the handler lives on in the window. `offered` is shared by both windows, so it records their
    // downloads in one sequence.
    auto open_downloader = [&](std::string label, bool allow) {
        WindowSettings settings;
        settings.label = std::move(label);
        settings.content = WindowContent::external_url(server.origin() + "/page");
        settings.inner_size = {400, 300};
        settings.on_download = [&offered, allow](const std::string& url) {
            offered.push_back(url);
            return allow;
        };
        return open_window(std::move(settings));
    };
    auto refusing = open_downloader("refusing", false);
    auto allowing = open_downloader("allowing", true);
    ASSERT_TRUE(refusing->navigate(server.origin() + "/refused.bin").ok());
    // Waiting for the refused offer before starting the allowed download fixes the order that the
    // last check compares.
    ASSERT_TRUE(iterate_until([&] { return offered.size() == 1; }));
    // The same kind of download, allowed, arrives in the folder; by then a refused
    // one would have too.
    ASSERT_TRUE(allowing->navigate(server.origin() + "/allowed.bin").ok());
    EXPECT_TRUE(iterate_until([&] { return std::filesystem::exists(downloads / "allowed.bin"); }));
    EXPECT_FALSE(std::filesystem::exists(downloads / "payload.bin"));
    EXPECT_EQ(offered, (std::vector<std::string>{server.origin() + "/refused.bin", server.origin() + "/allowed.bin"}));
}

TEST_F(WebWindowTest, DeveloperToolsOpenOnlyWhereTheSettingsAllowThem) {
    // The same steps run with the setting off and on. The second round shows that opening the
    // inspector can be noticed here at all, which gives the silence of the first its meaning.
    for (const bool developer_tools : {false, true}) {
        auto settings = local_window(developer_tools ? "inspectable" : "closed-to-inspection");
        settings.developer_tools = developer_tools;
        auto window = open_window(std::move(settings));
        EXPECT_EQ(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(window->web_view())),
                  developer_tools);
        const int toplevels = toplevel_count();
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(window->web_view());
        // Asks the engine directly, past any menu or shortcut, so only the window's own settings
        // can stop it.
        webkit_web_inspector_show(inspector);
        if (developer_tools) {
            EXPECT_TRUE(iterate_until([&] { return toplevel_count() > toplevels; }));
            webkit_web_inspector_close(inspector);
        } else {
            settle(std::chrono::milliseconds(500));
            EXPECT_EQ(toplevel_count(), toplevels);
            // An inspector docked inside the window would add no toplevel, so the count alone
            // would miss it.
            EXPECT_FALSE(webkit_web_inspector_is_attached(inspector));
        }
    }
}

// Whether the engine slows the timers of the web view's page while it is not shown.
bool hidden_page_timers_throttled(WebKitWebView* view) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    // Stays empty when the engine does not list the feature, which keeps "not there" apart from
    // "switched off".
    std::optional<bool> throttled;
    for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
        WebKitFeature* feature = webkit_feature_list_get(features, index);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "HiddenPageDOMTimerThrottling") {
            throttled = webkit_settings_get_feature_enabled(webkit_web_view_get_settings(view), feature);
        }
    }
    webkit_feature_list_unref(features);
    EXPECT_TRUE(throttled) << "the engine has no such feature";
    // With the feature missing the expectation above has already failed; the fallback only gives
    // the function something to return.
    return throttled.value_or(true);
}

// The program's own local pages are drawn without compositing and keep their
// timers while hidden; a page from elsewhere, the cabinet, keeps the engine's defaults.
TEST_F(WebWindowTest, OnlyLocalPagesAreDrawnWithoutCompositingAndKeepTheirTimersHidden) {
    struct Case {
        std::string label;
        WindowContent content;
        WebKitHardwareAccelerationPolicy compositing;
        bool throttled;
    };
    // Read from fresh settings rather than written as a constant, so the remote case holds
    // whatever default the engine in use has.
    const WebKitHardwareAccelerationPolicy engine_default =
        webkit_settings_get_hardware_acceleration_policy(adopt(webkit_settings_new()).get());
    const Case cases[] = {
        {"local", WindowContent::local_page("index.html"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, false},
        {"remote", WindowContent::external_url("about:blank"), engine_default, true},
    };
    // The two windows differ in label and content alone, so a difference in their settings comes
    // from where the page is from.
    for (const auto& c : cases) {
        auto settings = local_window(c.label);
        settings.content = c.content;
        auto window = open_window(std::move(settings));
        EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(window->web_view())),
                  c.compositing)
            << c.content.location;
        EXPECT_EQ(hidden_page_timers_throttled(window->web_view()), c.throttled) << c.content.location;
    }
}

TEST_F(WebWindowTest, ACookieIsReadBackWithItsFlagsForItsHostOnly) {
    auto window = open_window(private_window("cookies"));
    ASSERT_TRUE(window->set_cookie(session_cookie("s3cret")).ok());
    const auto cookies = window->cookies_for(std::string(kServiceOrigin));
    ASSERT_TRUE(cookies.ok()) << cookies.message();
    ASSERT_EQ(cookies->size(), 1u);
    const Cookie& read = cookies->front();
    EXPECT_EQ(read.name, "__Host-morv_desktop_session");
    EXPECT_EQ(read.value, "s3cret");
    // No leading dot: the cookie belongs to this host alone and not to its subdomains.
    EXPECT_EQ(read.domain, "localhost");
    EXPECT_EQ(read.path, "/");
    EXPECT_TRUE(read.secure);
    EXPECT_TRUE(read.http_only);
    EXPECT_EQ(read.same_site, Cookie::SameSite::strict);

    // The subdomain gets nothing because the cookie is bound to its host; the plain http address
    // has the right host and gets nothing because the cookie is secure.
    EXPECT_TRUE(window->cookies_for("https://sub.localhost:18443/").value().empty());
    EXPECT_TRUE(window->cookies_for("http://localhost:18443/").value().empty());
}

TEST_F(WebWindowTest, APrivateWebViewKeepsItsCookiesToItselfAndTheyEndWithIt) {
    auto first = open_window(private_window("private-first"));
    auto second = open_window(private_window("private-second"));
    ASSERT_TRUE(first->set_cookie(session_cookie("first")).ok());
    // The first window still has its cookie while the second sees none, so the second's empty
    // result comes from separate stores and not from a cookie that was never kept.
    EXPECT_EQ(first->cookies_for(std::string(kServiceOrigin)).value().size(), 1u);
    EXPECT_TRUE(second->cookies_for(std::string(kServiceOrigin)).value().empty());

    ASSERT_TRUE(first->destroy().ok());
    // Opened after the first is gone, to show that a new private window does not take over the
    // store of an ended one.
    auto third = open_window(private_window("private-third"));
    EXPECT_TRUE(third->cookies_for(std::string(kServiceOrigin)).value().empty());
}

TEST_F(WebWindowTest, ClearedBrowsingDataIsGone) {
    auto window = open_window(private_window("cleared"));
    ASSERT_TRUE(window->set_cookie(session_cookie("to-clear")).ok());
    // Proves that the cookie was there, as otherwise the empty result after clearing would say
    // nothing.
    ASSERT_EQ(window->cookies_for(std::string(kServiceOrigin)).value().size(), 1u);
    ASSERT_TRUE(window->clear_browsing_data().ok());
    EXPECT_TRUE(window->cookies_for(std::string(kServiceOrigin)).value().empty());
}

TEST_F(WebWindowTest, RequestsFromAnotherThreadRunInTheOrderTheyWereMade) {
    auto window = open_window(private_window("ordered"));
    // The worker fills the locals below while this thread turns the main loop. Only this flag is
    // read by both at once; the rest is read after the join.
    std::atomic<bool> done{false};
    std::vector<Status> statuses;
    std::optional<Result<std::vector<Cookie>>> cookies;
    std::optional<Result<bool>> hidden_visible;
    std::optional<Result<bool>> shown_visible;
    std::optional<Result<std::string>> url_after_destroy;
    std::thread worker([&] {
        // All twenty write the same cookie, with the values "0" to "19", so the store holds one
        // cookie and not twenty.
        for (int i = 0; i < 20; ++i) statuses.push_back(window->set_cookie(session_cookie(std::to_string(i))));
        statuses.push_back(window->show());
        statuses.push_back(window->hide());
        // A query takes its place among the requests: it must see the state after the hide and
        // before the next show, so it reads false here and true two lines below.
        hidden_visible = window->is_visible();
        statuses.push_back(window->show());
        shown_visible = window->is_visible();
        // Order shows in what is left. If clearing ran after the next line, no cookie would
        // remain; if an earlier write ran after it, the value would be a number and not "last".
        statuses.push_back(window->clear_browsing_data());
        statuses.push_back(window->set_cookie(session_cookie("last")));
        cookies = window->cookies_for(std::string(kServiceOrigin));
        statuses.push_back(window->destroy());
        // The window object outlives its widgets, so a query after the destroy gets an error as
        // its answer instead of waiting for one.
        url_after_destroy = window->url();
        done = true;
    });
    // The window's work is done on this thread, so it has to keep iterating for the worker's
    // queries to be answered; joining first would block both.
    ASSERT_TRUE(iterate_until([&] { return done.load(); }));
    worker.join();
    for (const auto& status : statuses) EXPECT_TRUE(status.ok());
    EXPECT_EQ(hidden_visible->value(), false);
    EXPECT_EQ(shown_visible->value(), true);
    ASSERT_TRUE(cookies->ok());
    ASSERT_EQ((*cookies)->size(), 1u);
    EXPECT_EQ((*cookies)->front().value, "last");
    ASSERT_FALSE(url_after_destroy->ok());
    EXPECT_EQ(url_after_destroy->message(), "Окно уже закрыто.");
}

TEST_F(WebWindowTest, OnTheMainThreadRequestsAndQueriesRunAtOnce) {
    auto window = open_window(private_window("direct"));
    // The test does not iterate the main loop between writing, reading and showing, so each call
    // must have finished its work by the time it returns.
    ASSERT_TRUE(window->set_cookie(session_cookie("now")).ok());
    const auto cookies = window->cookies_for(std::string(kServiceOrigin));
    ASSERT_TRUE(cookies.ok());
    ASSERT_EQ(cookies->size(), 1u);
    EXPECT_EQ(cookies->front().value, "now");
    ASSERT_TRUE(window->show().ok());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->gtk_window())));
    ASSERT_TRUE(window->destroy().ok());
    EXPECT_FALSE(window->alive());
    // Once the window is destroyed, requests fail with the same message as queries do, and the
    // shared pointer stays usable for asking.
    EXPECT_EQ(window->show().message(), "Окно уже закрыто.");
    EXPECT_FALSE(window->is_visible().ok());
}

TEST_F(WebWindowTest, TheUrlFollowsNavigationWithinThePage) {
    auto window = open_window(local_window("follows"));
    EXPECT_EQ(window->url().value(), "morvapp://localhost/index.html");
    // A fragment change loads nothing, so the address must follow the web view's own report, which
    // arrives through the main loop.
    ASSERT_TRUE(run_page_script(window->web_view(), "location.hash = 'part';").ok());
    EXPECT_TRUE(iterate_until([&] { return window->url().value() == "morvapp://localhost/index.html#part"; }));
    // A string that is no address is turned down by the call itself, unlike an address that the
    // navigation handler refuses.
    EXPECT_FALSE(window->navigate("not a url").ok());
}

// A page that lands elsewhere than where it was going: what the window reports
// as a lost page, and what leaves the page as it was.
TEST_F(WebWindowTest, APageLostToAFailedLoadOrAnEndedWebProcessIsReported) {
    auto redirect = [](std::string to) {
        return nlohmann::json{{"status", 302}, {"headers", {{"Location", std::move(to)}}}, {"body", ""}};
    };
    TrustedPageServer server(nlohmann::json{
        {"routes",
         {{"/to-data", redirect("data:text/html,<p>data</p>")},
          {"/to-blank", redirect("about:blank")},
          {"/to-file", redirect("file:///etc/passwd")},
          {"/to-other-origin", redirect("https://127.0.0.2:18443/")},
          {"/dropped", {{"drop_before_status", true}}}}},
        {"default", {{"headers", {{"Content-Type", "text/html"}}}, {"body", "<p>page</p>"}}}});
    if (!server.running()) GTEST_SKIP() << "no test certificate in this build";
    const std::string origin = server.origin();
    int lost = 0;
    std::string last_offered;
    WindowSettings settings;
    settings.label = "losing";
    settings.content = WindowContent::external_url(origin + "/page");
    settings.inner_size = {400, 300};
    settings.on_navigation = [&last_offered, origin](const std::string& url) {
        last_offered = url;
        // The slash after the origin matters: without it, an address whose port merely begins with
        // the same digits would pass too.
        return url.starts_with(origin + "/");
    };
    settings.on_page_lost = [&](PageLoss loss) {
        EXPECT_EQ(loss, PageLoss::failed);
        ++lost;
    };
    auto window = open_window(std::move(settings));
    struct Case {
        std::string path;
        std::string last_offered;  // for a page kept: the address whose decision ends it
        bool lost;
    };
    // The first two cases keep the page: one redirect is refused by the handler, and the fragment
    // stays within the page. The other four lose it, so `lost` ends at 4.
    const Case cases[] = {
        {"/to-other-origin", "https://127.0.0.2:18443/", false},
        {"/page#fragment", origin + "/page#fragment", false},
        {"/to-data", "", true},
        {"/to-blank", "", true},
        {"/dropped", "", true},
        {"/to-file", "", true},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(window->navigate(origin + c.path).ok());
        if (c.lost) {
            // The count runs on over the cases. Waiting for "at least" and then comparing for
            // equality also catches a loss reported twice, or one reported for a page that was
            // kept.
            ++expected;
            EXPECT_TRUE(iterate_until([&] { return lost >= expected; }));
        } else {
            // There is no event for "nothing was lost", so the wait is for the deciding address to
            // be offered and for loading to stop.
            EXPECT_TRUE(iterate_until(
                [&] { return last_offered == c.last_offered && !webkit_web_view_is_loading(window->web_view()); }));
        }
        EXPECT_EQ(lost, expected);
        // Brings back a good page, so the next case starts from a loaded one; after a loss it also
        // shows that the window can still be used.
        ASSERT_TRUE(window->navigate(origin + "/page").ok());
        ASSERT_TRUE(wait_until_loaded(window->web_view()));
    }
}

// The engine keeps a session cookie that page script planted under another path,
// which a read for the origin's root does not show; the window lists and removes it.
TEST_F(WebWindowTest, EveryCookieIsListedAndOneCanBeDeleted) {
    // The default route answers any path, so "/app/" needs no entry of its own.
    TrustedPageServer server(
        nlohmann::json{{"default", {{"headers", {{"Content-Type", "text/html"}}}, {"body", "<p>page</p>"}}}});
    if (!server.running()) GTEST_SKIP() << "no test certificate in this build";
    WindowSettings settings = private_window("all-cookies");
    settings.content = WindowContent::external_url(server.origin() + "/app/");
    auto window = open_window(std::move(settings));
    ASSERT_TRUE(window->set_cookie(session_cookie("own")).ok());
    // Same name and host as the window's cookie but the path "/app", which makes it a second
    // cookie beside the first and not a replacement.
    ASSERT_TRUE(run_page_script(window->web_view(),
                                "document.cookie = '__Host-morv_desktop_session=planted; Secure; Path=/app'; "
                                "return document.cookie;")
                    .ok());
    auto values = [](const std::vector<Cookie>& cookies) {
        std::vector<std::string> found;
        // Joins value and path, as in "planted /app", because the name is the same for both;
        // sorting makes the comparison independent of the listing order.
        for (const auto& cookie : cookies) found.push_back(cookie.value + " " + cookie.path.value_or(""));
        std::ranges::sort(found);
        return found;
    };
    EXPECT_EQ(values(window->all_cookies().value()), (std::vector<std::string>{"own /", "planted /app"}));
    EXPECT_EQ(values(window->cookies_for(server.origin() + "/").value()), std::vector<std::string>{"own /"});

    // The list is kept in a variable because the iterator found below points into it.
    const auto all = window->all_cookies().value();
    const auto planted = std::ranges::find_if(all, [](const Cookie& cookie) { return cookie.value == "planted"; });
    ASSERT_NE(planted, all.end());
    // Passes the cookie as it was listed, path included, since the path is what sets it apart from
    // the one that must stay.
    ASSERT_TRUE(window->delete_cookie(*planted).ok());
    EXPECT_EQ(values(window->all_cookies().value()), std::vector<std::string>{"own /"});
}

// What a page can make the shell do, past the window's bound of requests in a
// second: its web process is ended and the page reported lost over the bound.
// Within the bound, the page keeps its web process. Each request is a script of
// its own, as the engine lets a navigation that a later one of the same script
// replaces go before the shell hears of it.
TEST_F(WebWindowTest, APagePastItsBoundOfRequestsLosesItsWebProcess) {
    TrustedPageServer server(nlohmann::json{
        {"routes",
         {{"/report.txt",
           {{"headers", {{"Content-Type", "text/plain"}, {"Content-Disposition", "attachment"}}}, {"body", "r"}}}}},
        {"default", {{"headers", {{"Content-Type", "text/html"}}}, {"body", "<p>page</p>"}}}});
    if (!server.running()) GTEST_SKIP() << "no test certificate in this build";
    // Cases that should pass the bound make up to 12 requests. The case within it comes to 1 for
    // the page's load and 2 for the address change, which makes 3: the bound is reached but not
    // passed.
    constexpr int kBound = 3;
    struct Case {
        const char* what;
        const char* request;  // made `times` times, with `i` counting
        int times;
        bool ended;
    };
    const Case cases[] = {
        {"refused navigations", "location.href = 'https://127.0.0.2:18443/' + i;", 4 * kBound, true},
        {"address changes within the page", "location.hash = 'f' + i;", 4 * kBound, true},
        // Only reported, not decided.
        {"history entries", "history.pushState(null, '', '/page?' + i);", 4 * kBound, true},
        {"download links",
         "const a = document.createElement('a'); a.href = '/report.txt?' + i; a.download = ''; a.click();",
         4 * kBound, true},
        // With the page's own load: one decision, and one that is decided and then followed.
        {"an address change within the bound", "location.hash = 'f' + i;", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PageLoss> losses;
        WindowSettings settings;
        settings.label = "bounded";
        settings.content = WindowContent::external_url(server.origin() + "/page");
        settings.inner_size = {400, 300};
        settings.on_navigation = [origin = server.origin()](const std::string& url) {
            return url.starts_with(origin + "/");
        };
        settings.on_download = [](const std::string&) { return false; };
        settings.on_page_lost = [&losses](PageLoss loss) { losses.push_back(loss); };
        settings.requests_per_second = kBound;
        auto window = open_window(std::move(settings));
        ASSERT_TRUE(wait_until_loaded(window->web_view()));
        // Stops at the first loss, since an ended web process runs no more scripts. The result is
        // dropped because the script that passes the bound may itself fail.
        for (int i = 0; i < c.times && losses.empty(); ++i) {
            (void)run_page_script(window->web_view(), "const i = " + std::to_string(i) + "; " + c.request);
        }
        if (c.ended) {
            EXPECT_TRUE(iterate_until([&] { return !losses.empty(); }));
            // Exactly one loss, with the bound as its reason: ending the web process must not be
            // reported a second time as a failure.
            EXPECT_EQ(losses, std::vector<PageLoss>{PageLoss::over_bound});
            // A script that cannot run shows that the process is really gone and not merely that a
            // loss was reported.
            EXPECT_FALSE(run_page_script(window->web_view(), "return 1;").ok());
        } else {
            // With one request the counter stops at 0, so the address to wait for ends in "#f0".
            const std::string last = server.origin() + "/page#f" + std::to_string(c.times - 1);
            EXPECT_TRUE(iterate_until([&] { return window->url().value() == last; }));
            EXPECT_EQ(run_page_script(window->web_view(), "return 1;").value(), 1);
            EXPECT_TRUE(losses.empty());
        }
        // Frees the label "bounded" for the next case, and ends the window before `losses`, to
        // which its handler holds a reference, goes out of scope.
        ASSERT_TRUE(window->destroy().ok());
    }
}

}  // namespace
}  // namespace morv::testing
