/*
 * Calls the control window's handlers as plain functions, navigation on a table of addresses and
 * the two refusals on a few fixed arguments.
 */
#include "main/control_navigation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morv {
namespace {

struct NavigationCase {
    std::string url;
    bool allowed;
};

TEST(AllowControlNavigation, StaysOnTheLocalPageUnderAnyPath) {
    const std::vector<NavigationCase> cases = {
        {"morvapp://localhost/index.html", true},
        {"morvapp://localhost/style.css?v=2#x", true},
        {"morvapp://localhost/missing/page.html", true},
        {"https://morvapp.localhost/index.html", true},
        {"http://morvapp.localhost:1234/other", true},
        {"https://user@morvapp.localhost/index.html#limits", true},
        {"https://account.morv.example:18443/desktop/empty", false},
        {"https://example.com/", false},
        {"http://localhost/index.html", false},
        {"https://localhost/index.html", false},
        {"ftp://morvapp.localhost/index.html", false},
        {"ws://morvapp.localhost/index.html", false},
        {"morvcmd://localhost/", false},
        {"morvapp://morvapp.localhost/index.html", false},
        {"morvapp://example.com/index.html", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<p>x</p>", false},
        {"about:blank", false},
        {"morvapp:/index.html", false},
        {"", false},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(allow_control_navigation(c.url), c.allowed);
    }
}

// The local page's own address is among the cases: navigation allows it, but it still opens no
// window and starts no download.
TEST(ControlWindowHandlers, RefuseEveryNewWindowAndEveryDownload) {
    for (const std::string url : {"morvapp://localhost/index.html", "https://example.com/file.zip", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(refuse_new_window(url, "width=400,height=300"));
        EXPECT_FALSE(refuse_new_window(url, ""));
        EXPECT_FALSE(refuse_download(url));
    }
}

}  // namespace
}  // namespace morv
