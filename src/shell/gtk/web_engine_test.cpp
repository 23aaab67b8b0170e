#include "shell/gtk/web_engine.h"

#include "common/build_settings.h"
#include "https_stub.h"
#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

// How one navigation of a web view ended. The engine's error page is kept out, so
// that a failed load ends there. A refused certificate fails the load mostly with
// TLS errors but at times as cancelled, so only the failure itself is kept.
class NavigationOutcome {
public:
    explicit NavigationOutcome(WebKitWebView* view) : view_(view) {
        g_signal_connect(view, "load-failed", G_CALLBACK(&on_failed), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(&on_changed), this);
    }
    ~NavigationOutcome() { g_signal_handlers_disconnect_by_data(view_, this); }
    NavigationOutcome(const NavigationOutcome&) = delete;
    NavigationOutcome& operator=(const NavigationOutcome&) = delete;

    bool finished() const { return finished_; }
    bool failed() const { return failed_; }

private:
    static gboolean on_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
        static_cast<NavigationOutcome*>(self)->failed_ = true;
        return TRUE;
    }
    static void on_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<NavigationOutcome*>(self)->finished_ = true;
    }

    WebKitWebView* view_;
    bool finished_ = false;
    bool failed_ = false;
};

using WebEngineTest = ShellTest;

// The build's certificate is trusted for the service host only, in shared and in
// private contexts alike; any other certificate or host fails as usual.
TEST_F(WebEngineTest, TheTestCertificateIsTrustedForTheServiceHostAndNothingElse) {
    const nlohmann::json page{{"default", {{"headers", {{"Content-Type", "text/html"}}}, {"body", "<p>served</p>"}}}};
    TrustedPageServer trusted(page);
    if (!trusted.running()) GTEST_SKIP() << "no test certificate in this build";
    ASSERT_EQ(build::kAccountHost, "localhost");
    HttpsStub other_certificate(page);
    struct Case {
        std::string url;
        bool loads;
    };
    const Case cases[] = {
        {trusted.origin() + "/page", true},
        {"https://127.0.0.1:" + std::to_string(trusted.port()) + "/page", false},
        {other_certificate.origin() + "/page", false},
    };
    int opened = 0;
    for (const bool private_data : {false, true}) {
        for (const auto& c : cases) {
            auto settings = local_window("tls-" + std::to_string(++opened));
            settings.private_browsing_data = private_data;
            auto window = open_window(std::move(settings));
            NavigationOutcome outcome(window->web_view());
            ASSERT_TRUE(window->navigate(c.url).ok());
            ASSERT_TRUE(iterate_until([&] { return outcome.finished(); })) << c.url;
            const auto where = c.url + (private_data ? " (private)" : "");
            if (c.loads) {
                EXPECT_FALSE(outcome.failed()) << where;
                EXPECT_EQ(window->page_uri(), c.url) << where;
            } else {
                EXPECT_TRUE(outcome.failed()) << where;
                EXPECT_NE(window->page_uri(), c.url) << where;
            }
        }
    }
    EXPECT_TRUE(other_certificate.requests_to("/page").empty());
}

// Windows that keep their data share one persistent context; every private window
// gets an ephemeral context of its own, so nothing of it reaches the disk.
TEST(WebEngineContexts, OnePersistentContextIsSharedAndEachPrivateOneIsEphemeralAndItsOwn) {
    const AppContext context = test_context("com.morv.engine-contexts");
    auto engine = WebEngine::create(context, [](WebKitWebView*, const std::string&) { return false; });
    ASSERT_TRUE(engine.ok());
    const auto shared = (*engine)->context_for(false);
    const auto shared_again = (*engine)->context_for(false);
    const auto private_one = (*engine)->context_for(true);
    const auto private_two = (*engine)->context_for(true);
    EXPECT_FALSE(webkit_web_context_is_ephemeral(shared.get()));
    EXPECT_EQ(shared.get(), shared_again.get());
    EXPECT_TRUE(webkit_web_context_is_ephemeral(private_one.get()));
    EXPECT_TRUE(webkit_web_context_is_ephemeral(private_two.get()));
    EXPECT_NE(private_one.get(), private_two.get());
}

}  // namespace
}  // namespace morv::testing
