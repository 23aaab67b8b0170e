#include "shell/gtk/web_engine.h"

#include "common/build_settings.h"
#include "https_stub.h"
#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

gboolean record_tls_failure(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer failed) {
    static_cast<std::vector<std::string>*>(failed)->push_back(uri);
    return FALSE;
}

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
            std::vector<std::string> failed;
            g_signal_connect(window->web_view(), "load-failed-with-tls-errors", G_CALLBACK(&record_tls_failure),
                             &failed);
            ASSERT_TRUE(window->navigate(c.url).ok());
            ASSERT_TRUE(iterate_until([&] { return !failed.empty() || window->page_uri() == c.url; })) << c.url;
            EXPECT_EQ(failed.empty(), c.loads) << c.url << (private_data ? " (private)" : "");
        }
    }
}

}  // namespace
}  // namespace morv::testing
