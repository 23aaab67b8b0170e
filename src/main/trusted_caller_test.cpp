#include "main/trusted_caller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/testing/fake_window.h"

namespace morv {
namespace {

using testing::FakeWindow;

struct CallerCase {
    std::string label;
    std::string url;
    bool trusted;
};

TEST(EnsureTrustedCaller, AdmitsOnlyTheControlWindowOnTheLocalOrigin) {
    const std::vector<CallerCase> cases = {
        {"control", "https://morvapp.localhost/index.html", true},
        {"control", "http://morvapp.localhost:8080/index.html?tab=1#top", true},
        {"control", "https://user:secret@morvapp.localhost/", true},
        {"control", "HTTPS://MORVAPP.LOCALHOST/index.html", true},  // the parser lower-cases both
        {"control", "morvapp://localhost/index.html", true},
        {"control", "morvapp://localhost/any/other/path?q#f", true},
        {"control", "morvapp://localhost", true},
        {"control", "morvapp://morvapp.localhost/index.html", false},
        {"control", "morvapp://LOCALHOST/index.html", false},  // an opaque host keeps its case
        {"control", "http://localhost/index.html", false},
        {"control", "https://localhost/index.html", false},
        {"control", "file:///index.html", false},
        {"control", "https://account.morv.example:18443/app/#limits", false},
        {"control", "https://morvapp.localhost.evil.example/index.html", false},
        {"control", "https://xmorvapp.localhost/index.html", false},
        {"control", "https://morvapp.localhost./index.html", false},
        {"control", "wss://morvapp.localhost/index.html", false},
        {"control", "morvapp:index.html", false},
        {"control", "about:blank", false},
        {"control", "", false},
        {"control", "not a url", false},
        {"cabinet", "https://morvapp.localhost/index.html", false},
        {"cabinet", "morvapp://localhost/index.html", false},
        {"Control", "morvapp://localhost/index.html", false},
        {"control ", "morvapp://localhost/index.html", false},
        {"", "morvapp://localhost/index.html", false},
    };
    for (const CallerCase& c : cases) {
        SCOPED_TRACE(c.label + " " + c.url);
        FakeWindow window(c.label, true, c.url);
        const Status checked = ensure_trusted_caller(window);
        EXPECT_EQ(checked.ok(), c.trusted);
        if (!checked.ok()) {
            EXPECT_EQ(checked.message(), "Недопустимый источник.");
        }
    }
}

TEST(EnsureTrustedCaller, RefusesWhenTheAddressCannotBeRead) {
    FakeWindow window("control", true, "morvapp://localhost/index.html");
    window.fail("url");
    const Status checked = ensure_trusted_caller(window);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.message(), "Недопустимый источник.");
}

TEST(EnsureTrustedCaller, ReadsTheAddressAnewOnEveryCallAndChangesNothing) {
    FakeWindow window("control", true, "morvapp://localhost/index.html");
    EXPECT_TRUE(ensure_trusted_caller(window).ok());
    window.set_url("https://account.morv.example:18443/app/");
    EXPECT_FALSE(ensure_trusted_caller(window).ok());
    window.set_url("https://morvapp.localhost/index.html");
    EXPECT_TRUE(ensure_trusted_caller(window).ok());

    EXPECT_EQ(window.record(), (std::vector<std::string>{"url", "url", "url"}));
    EXPECT_TRUE(window.state().visible);
    EXPECT_FALSE(window.state().destroyed);
}

}  // namespace
}  // namespace morv
