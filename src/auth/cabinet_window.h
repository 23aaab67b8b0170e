// The cabinet window: the remote account area in a private web view of its own
// that loads nothing outside the account-service origin.
#pragma once

#include <string>
#include <string_view>

#include "shell/events.h"
#include "shell/window.h"

namespace morv {

inline constexpr std::string_view kCabinetLabel = "cabinet";
inline constexpr std::string_view kCabinetFirstPath = "/desktop/empty";
inline constexpr std::string_view kCabinetPagePath = "/app/#limits";
// The cabinet's bound of requests to the shell in one second: navigation
// decisions, address changes within the page and permission requests, with
// refused navigations and downloads counting 50 each (20 a second). A page makes
// them on its user's actions, a few for its frames as it loads, or at most once
// a frame when it rewrites its address while scrolling, which the engine both
// decides and reports: fewer than 300 a second even at 144 frames a second, and
// the bound leaves three times that. A page that makes more works against the
// shell, which would otherwise spend its main thread on the page's hundreds of
// thousands a second.
inline constexpr int kCabinetRequestsPerSecond = 1000;

// The settings of the cabinet window for the account service at `origin`: built
// hidden at origin + "/desktop/empty", with private browsing data and no
// developer tools; it opens no new windows, takes no downloads, navigates only as
// allow_cabinet_navigation allows, makes at most kCabinetRequestsPerSecond
// requests of the shell a second, and when it loses its page, `app` recovers it
// with recover_cabinet_page.
WindowSettings cabinet_window_settings(const std::string& origin, const AppRef& app);

// The cabinet window, or null when there is none.
WindowRef find_cabinet(const AppRef& app);

// Whether the cabinet may load `address`: its origin, serialised, is exactly
// `origin`, and it carries neither a user name nor a password.
bool allow_cabinet_navigation(std::string_view origin, std::string_view address);

}  // namespace morv
