#include "shell/admission.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace morv {
namespace {

constexpr std::string_view kCommands[] = {
    "auth_status",   "desktop_status",        "hide_windows",    "native_login",
    "native_logout", "native_resume",         "notification_test", "notifications_enabled",
    "update_check",  "update_download",       "update_install",  "update_status",
};

// The grant table the build makes from the control capability.
GrantTable control_grants() {
    GrantTable table;
    for (std::string_view command : kCommands) {
        table.allowed[std::string(command)] = {
            CommandGrant{.local = true, .window_patterns = {"control"}, .webview_patterns = {}}};
    }
    return table;
}

struct CallCase {
    std::string_view command;
    std::string_view window;
    std::string_view webview;
    bool local;
    std::string_view remote_url;
    bool admitted;
};

constexpr CallCase kCases[] = {
    {"auth_status", "control", "control", true, "", true},
    {"update_install", "control", "control", true, "", true},
    {"auth_status", "cabinet", "cabinet", true, "", false},
    {"auth_status", "Control", "Control", true, "", false},
    {"auth_status", "control2", "control2", true, "", false},
    {"auth_status", "control ", "control ", true, "", false},
    {"auth_status", "", "", true, "", false},
    // The web view of a window shares its label; the web-view label alone does not admit.
    {"auth_status", "cabinet", "control", true, "", false},
    {"auth_status", "control", "control", false, "https://localhost:18443/app/", false},
    {"auth_status", "cabinet", "cabinet", false, "https://localhost:18443/app/", false},
    {"Auth_status", "control", "control", true, "", false},
    {"auth-status", "control", "control", true, "", false},
    {"auth_status ", "control", "control", true, "", false},
    {"auth_statux", "control", "control", true, "", false},
    {"notification:show", "control", "control", true, "", false},
    {"", "control", "control", true, "", false},
};

TEST(AdmitCall, AdmitsOnlyTheControlWindowsLocalPage) {
    const GrantTable grants = control_grants();
    for (const CallCase& c : kCases) {
        Status status = admit_call(grants, c.command, c.window, c.webview, c.local, c.remote_url);
        ASSERT_EQ(status.ok(), c.admitted) << c.command << " from " << c.window << (c.local ? " local" : " remote");
        if (!c.admitted) {
            EXPECT_EQ(status.message(), "Command " + std::string(c.command) + " not allowed by ACL");
        }
    }
}

TEST(AdmitCall, RefusesAnUnknownNameWithTheExactText) {
    Status status = admit_call(control_grants(), "open_everything", "control", "control", true, "");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Command open_everything not allowed by ACL");
}

TEST(AdmitCall, ADenialMatchingTheContextWinsOverAnAllowingGrant) {
    GrantTable grants = control_grants();
    grants.denied["auth_status"] = {CommandGrant{.local = true, .window_patterns = {}, .webview_patterns = {}}};
    EXPECT_FALSE(admit_call(grants, "auth_status", "control", "control", true, "").ok());
    EXPECT_TRUE(admit_call(grants, "desktop_status", "control", "control", true, "").ok());
}

TEST(AdmitCall, MatchesWindowOrWebViewPatternsAsGlobs) {
    GrantTable grants;
    grants.allowed["auth_status"] = {
        CommandGrant{.local = true, .window_patterns = {"tool-*"}, .webview_patterns = {"panel-[0-9]"}}};
    EXPECT_TRUE(admit_call(grants, "auth_status", "tool-a", "x", true, "").ok());
    EXPECT_TRUE(admit_call(grants, "auth_status", "x", "panel-3", true, "").ok());
    EXPECT_FALSE(admit_call(grants, "auth_status", "Tool-a", "panel-x", true, "").ok());
}

TEST(AdmitCall, AGrantForRemotePagesAdmitsNothing) {
    GrantTable grants;
    grants.allowed["auth_status"] = {CommandGrant{.local = false, .window_patterns = {"*"}, .webview_patterns = {}}};
    EXPECT_FALSE(admit_call(grants, "auth_status", "control", "control", false, "https://localhost/").ok());
    EXPECT_FALSE(admit_call(grants, "auth_status", "control", "control", true, "").ok());
}

}  // namespace
}  // namespace morv
