// The cabinet's protected web-session cookie.
#pragma once

#include <string_view>

#include "auth/auth.h"
#include "common/result.h"
#include "shell/window.h"

namespace morv {

inline constexpr std::string_view kSessionCookieName = "__Host-morv_desktop_session";

// Sets the web-session cookie in the cabinet's web view: host-only for the host
// of `auth.origin`, path "/", Secure, HttpOnly, SameSite=Strict, no expiry. Then
// reads the cookies for the origin back, at most 40 times 50 ms apart, until one
// has that name, that value, Secure, HttpOnly, path "/" and the host as its
// domain (a leading "." aside). Before each read it deletes every other cookie of
// that name that the host would be sent (another path, or a domain cookie), and
// every nameless one whose value begins with that name and "=", which requests
// carry as a cookie of that name, so that they carry the program's cookie alone.
// The web session passes only through storage that is wiped. Once the cookie is
// confirmed, the cabinet may again be taken back to its page once
// (`cabinet_reload_left`).
// The caller holds the operation lock.
//
// Fails with "Недопустимый auth origin.", "Недопустимый auth host.",
// "Не удалось установить защищённую web-сессию.", "Не удалось проверить
// web-сессию." or "Web-сессия не подтверждена. Кабинет не открыт.".
Status install_session_cookie(Auth& auth, WebWindow& cabinet, std::string_view web_session);

}  // namespace morv
