#include "auth/session_cookie.h"

#include <chrono>
#include <string>
#include <vector>

#include <sodium.h>

#include "common/url.h"

namespace morv {
namespace {

using namespace std::chrono_literals;

constexpr int kReadBacks = 40;
constexpr auto kReadBackPause = 50ms;

// The cookie texts carry the web session: their storage is wiped before it goes.
void wipe(std::string& text) noexcept {
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

struct WipedCookies {
    std::vector<Cookie> cookies;
    ~WipedCookies() {
        for (Cookie& cookie : cookies) wipe(cookie.value);
    }
};

std::string_view without_leading_dot(std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    return domain;
}

bool confirms(const Cookie& cookie, std::string_view web_session, std::string_view host) {
    return cookie.name == kSessionCookieName && cookie.value == web_session && cookie.secure && cookie.http_only &&
           cookie.path && *cookie.path == "/" && cookie.domain && without_leading_dot(*cookie.domain) == host;
}

}  // namespace

Status install_session_cookie(const Auth& auth, WebWindow& cabinet, std::string_view web_session) {
    const auto origin = parse_url(auth.origin);
    if (!origin) return fail("Недопустимый auth origin.");
    const auto& host = origin->host_text();
    if (!host || host->empty()) return fail("Недопустимый auth host.");

    WipedCookies set{{Cookie{std::string(kSessionCookieName), std::string(web_session), *host, "/", true, true,
                             Cookie::SameSite::strict}}};
    if (!cabinet.set_cookie(set.cookies.front())) return fail("Не удалось установить защищённую web-сессию.");

    for (int read = 1; read <= kReadBacks; ++read) {
        auto cookies = cabinet.cookies_for(auth.origin);
        if (!cookies) return fail("Не удалось проверить web-сессию.");
        const WipedCookies read_back{std::move(cookies).value()};
        for (const Cookie& cookie : read_back.cookies) {
            if (confirms(cookie, web_session, *host)) return success();
        }
        if (read < kReadBacks) auth.clock.sleep_for(kReadBackPause);
    }
    return fail("Web-сессия не подтверждена. Кабинет не открыт.");
}

}  // namespace morv
