/*
 * Tests the asset scheme through real web views instead of calling its callback. One test reads
 * the content security policy out of a violation that the page provokes, the other navigates to a
 * foreign host and to a stylesheet and looks at which load failed. Both open a window on a local
 * page first and need the main loop to run until the loads settle.
 */
#include "shell/gtk/asset_scheme.h"

#include "common/crypto.h"
#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

using AssetSchemeTest = ShellTest;

// The header itself is not exposed for the scheme's responses; the policy in force
// shows in the report of a violation.
TEST_F(AssetSchemeTest, APageCarriesItsPolicyWhichRunsOnlyTheListedInlineScript) {
    auto window = open_window(local_window("policy"));
    // The listener is added before the late script, so the violation cannot be missed. Waiting for
    // the report also means that the engine has already decided on the late script when `lateRan`
    // is read.
    const auto ran = run_page_script(window->web_view(), R"js(
        const violation = new Promise((resolve) => document.addEventListener('securitypolicyviolation', resolve));
        const late = document.createElement('script');
        late.textContent = 'window.lateRan = true;';
        document.head.appendChild(late);
        const report = await violation;
        return {external: window.controlRan === true, hashed: window.hashedRan === true,
                inline: window.inlineRan === true, late: window.lateRan === true,
                policy: report.originalPolicy, directive: report.effectiveDirective,
                styled: getComputedStyle(document.body).backgroundColor};
    )js");
    ASSERT_TRUE(ran.ok()) << ran.message();
    // A hash source is the base64 form of the SHA-256 digest of the script's exact text, so one
    // changed space in the script gives another policy.
    const std::string hash = "'sha256-" + base64_encode(sha256(kHashedInlineScript)) + "'";
    EXPECT_EQ((*ran)["policy"],
              "default-src 'self'; script-src 'self' " + hash +
                  "; style-src 'self'; connect-src morvcmd: http://morvcmd.localhost https://morvcmd.localhost; "
                  "object-src 'none'; base-uri 'none'; frame-src 'none'; frame-ancestors 'none'");
    EXPECT_EQ((*ran)["directive"], "script-src-elem");
    EXPECT_EQ((*ran)["external"], true);
    EXPECT_EQ((*ran)["hashed"], true);
    EXPECT_EQ((*ran)["inline"], false);
    EXPECT_EQ((*ran)["late"], false);
    // An unstyled body would report a transparent background, so this colour shows that a
    // stylesheet was applied under `style-src 'self'`.
    EXPECT_EQ((*ran)["styled"], "rgb(30, 144, 255)");
}

gboolean record_failure(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer failed) {
    // The address is copied into a string, because the signal lends it only for the duration of
    // the call.
    static_cast<std::vector<std::string>*>(failed)->push_back(uri);
    // FALSE leaves the failure to WebKit's default handling as well.
    return FALSE;
}

TEST_F(AssetSchemeTest, OnlyTheHostLocalhostAndKnownAssetsAreServed) {
    auto window = open_window(local_window("elsewhere"));
    std::vector<std::string> failed;
    g_signal_connect(window->web_view(), "load-failed", G_CALLBACK(&record_failure), &failed);
    for (std::string_view url : {"morvapp://elsewhere/index.html", "morvapp://localhost/style.css"}) {
        ASSERT_TRUE(window->navigate(std::string(url)).ok());
        ASSERT_TRUE(iterate_until([&] { return window->page_uri() == url || !failed.empty(); }));
        wait_until_loaded(window->web_view());
    }
    // The exact list covers both addresses: the foreign host must fail once, and the stylesheet
    // must add no entry.
    EXPECT_EQ(failed, std::vector<std::string>{"morvapp://elsewhere/index.html"});
    WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(window->web_view()));
    EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/css");
}

}  // namespace
}  // namespace morv::testing
