/*
 * Checks the fake window through its public interface: state changes, the cookie jar, failures on
 * demand and the end of service after destroy. Each test closes its main sequence by comparing the
 * whole record, so an extra, missing or reordered call fails it.
 */
#include "shell/testing/fake_window.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morv::testing {
namespace {

using ::testing::ElementsAre;

// Leaves domain and path absent, so two cookies made here share a slot whenever their names match.
Cookie cookie(std::string name, std::string value = {}) {
    Cookie made;
    made.name = std::move(name);
    made.value = std::move(value);
    return made;
}

TEST(FakeWindow, KeepsItsStateAndRecordsEveryCallInOrder) {
    FakeWindow window("control", false, "morvapp://localhost/index.html");
    // Starts from the minimized state so that unminimize has something to change; the setter
    // leaves no entry in the record.
    window.set_minimized(true);

    EXPECT_TRUE(window.show().ok());
    EXPECT_TRUE(window.unminimize().ok());
    EXPECT_TRUE(window.focus().ok());
    EXPECT_TRUE(window.navigate("https://localhost:18443/app/").ok());
    EXPECT_EQ(window.is_visible().value(), true);
    EXPECT_EQ(window.is_focused().value(), true);
    EXPECT_EQ(window.is_minimized().value(), false);
    EXPECT_EQ(window.url().value(), "https://localhost:18443/app/");
    // Hiding comes last because it also clears the focus that the queries above have just
    // confirmed.
    EXPECT_TRUE(window.hide().ok());

    const FakeWindowState state = window.state();
    EXPECT_FALSE(state.visible);
    EXPECT_FALSE(state.focused);
    EXPECT_THAT(window.record(),
                ElementsAre("show", "unminimize", "focus", "navigate https://localhost:18443/app/", "is_visible",
                            "is_focused", "is_minimized", "url", "hide"));
}

TEST(FakeWindow, KeepsCookiesInAJarOrAnswersScriptedOnes) {
    FakeWindow window("cabinet");
    Cookie session = cookie("__Host-morv_desktop_session", "one");
    session.path = "/";
    session.secure = true;
    ASSERT_TRUE(window.set_cookie(session).ok());
    // Same name, domain and path with a new value: the second call replaces "one" by "two" instead
    // of adding a cookie.
    session.value = "two";
    ASSERT_TRUE(window.set_cookie(session).ok());
    ASSERT_TRUE(window.set_cookie(cookie("other", "x")).ok());

    Result<std::vector<Cookie>> cookies = window.cookies_for("https://localhost:18443/");
    ASSERT_TRUE(cookies.ok());
    // Three set_cookie calls leave two cookies, the replaced session at index 0 and "other" behind
    // it.
    ASSERT_EQ(cookies->size(), 2u);
    EXPECT_EQ((*cookies)[0].value, "two");

    // From here cookies_for answers the scripted list, while the jar still holds its two cookies.
    window.script_cookies({cookie("scripted", "s")});
    ASSERT_EQ(window.cookies_for("https://localhost:18443/")->size(), 1u);
    EXPECT_EQ(window.cookies_for("https://localhost:18443/")->front().name, "scripted");

    ASSERT_TRUE(window.clear_browsing_data().ok());
    // Looks at the jar directly, as cookies_for would still answer the scripted cookie after the
    // clearing.
    EXPECT_TRUE(window.cookie_jar().empty());
    EXPECT_THAT(window.record(),
                ElementsAre("set_cookie __Host-morv_desktop_session", "set_cookie __Host-morv_desktop_session",
                            "set_cookie other", "cookies_for https://localhost:18443/",
                            "cookies_for https://localhost:18443/", "cookies_for https://localhost:18443/",
                            "clear_browsing_data"));
}

TEST(FakeWindow, FailsAnOperationOnDemandUntilToldToSucceed) {
    FakeWindow window("control");
    // One failure has its own message and the other none, which yields the default text "url
    // failed".
    window.fail("hide", "hide refused");
    window.fail("url");
    Status hidden = window.hide();
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.message(), "hide refused");
    // The refused hide must not have run its change, so the window is still visible.
    EXPECT_TRUE(window.state().visible);
    EXPECT_EQ(window.url().message(), "url failed");
    // Failures are set per operation: show works while hide and url are failing.
    EXPECT_TRUE(window.show().ok());

    window.succeed("hide");
    EXPECT_TRUE(window.hide().ok());
    EXPECT_THAT(window.record(), ElementsAre("hide", "url", "show", "hide"));
    // "minimize" is not among the window's operations, so a misspelt name shows up at once instead
    // of never taking effect.
    EXPECT_THROW(window.fail("minimize"), std::invalid_argument);
}

TEST(FakeWindow, FailsEveryOperationOnceDestroyed) {
    FakeWindow window("cabinet");
    ASSERT_TRUE(window.destroy().ok());
    EXPECT_TRUE(window.destroyed());
    EXPECT_FALSE(window.show().ok());
    // A second destroy fails like any other operation, yet is recorded.
    EXPECT_FALSE(window.destroy().ok());
    EXPECT_FALSE(window.is_visible().ok());
    EXPECT_FALSE(window.set_cookie(cookie("a")).ok());
    // The message names the window by its label, which tells windows apart when a test uses
    // several.
    EXPECT_EQ(window.navigate("https://x/").message(), "the window `cabinet` is destroyed");
    EXPECT_THAT(window.record(), ElementsAre("destroy", "show", "destroy", "is_visible", "set_cookie a",
                                             "navigate https://x/"));
}

}  // namespace
}  // namespace morv::testing
