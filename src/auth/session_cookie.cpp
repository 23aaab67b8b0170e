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

// Whether requests to the host carry the cookie: a host-only cookie of the host,
// or a domain cookie of the host or one of its parents.
bool sent_to(const Cookie& cookie, std::string_view host) {
    if (!cookie.domain) return false;
    if (*cookie.domain == host) return true;
    if (!cookie.domain->starts_with('.')) return false;
    const std::string_view domain = without_leading_dot(*cookie.domain);
    return domain == host || (host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

// A cookie that requests to the host would carry as one of the session's name,
// other than the program's own (host-only, path "/"): one of that name in another
// place (another path, a domain cookie), or a nameless one whose value is that
// name, "=" and more, which the engine sends as its bare value.
bool shadows(const Cookie& cookie, std::string_view host) {
    if (!sent_to(cookie, host)) return false;
    if (cookie.name.empty()) {
        const std::string_view value = cookie.value;
        return value.starts_with(kSessionCookieName) && value.substr(kSessionCookieName.size()).starts_with('=');
    }
    return cookie.name == kSessionCookieName && (*cookie.domain != host || cookie.path != "/");
}

// The program's cookie with the web session, made in place in wiped storage.
void add_session_cookie(WipedCookies& cookies, std::string_view host, std::string_view web_session) {
    Cookie& cookie = cookies.cookies.emplace_back();
    cookie.name = kSessionCookieName;
    cookie.value.assign(web_session);
    cookie.domain.emplace(host);
    cookie.path.emplace("/");
    cookie.secure = true;
    cookie.http_only = true;
    cookie.same_site = Cookie::SameSite::strict;
}

// Leaves the program's cookie the only one of its name that the host is sent.
Status remove_shadowing_cookies(WebWindow& cabinet, std::string_view host) {
    auto cookies = cabinet.all_cookies();
    if (!cookies) return cookies.failure();
    const WipedCookies kept{std::move(cookies).value()};
    for (const Cookie& cookie : kept.cookies) {
        if (!shadows(cookie, host)) continue;
        if (Status deleted = cabinet.delete_cookie(cookie); !deleted) return deleted;
    }
    return success();
}

}  // namespace

Status install_session_cookie(Auth& auth, WebWindow& cabinet, std::string_view web_session) {
    const auto origin = parse_url(auth.origin);
    if (!origin) return fail("Недопустимый auth origin.");
    const auto& host = origin->host_text();
    if (!host || host->empty()) return fail("Недопустимый auth host.");

    WipedCookies set;
    add_session_cookie(set, *host, web_session);
    if (!cabinet.set_cookie(set.cookies.front())) return fail("Не удалось установить защищённую web-сессию.");

    for (int read = 1; read <= kReadBacks; ++read) {
        if (!remove_shadowing_cookies(cabinet, *host)) return fail("Не удалось проверить web-сессию.");
        auto cookies = cabinet.cookies_for(auth.origin);
        if (!cookies) return fail("Не удалось проверить web-сессию.");
        const WipedCookies read_back{std::move(cookies).value()};
        for (const Cookie& cookie : read_back.cookies) {
            if (!confirms(cookie, web_session, *host)) continue;
            auth.cabinet_reload_left = true;
            return success();
        }
        if (read < kReadBacks) auth.clock.sleep_for(kReadBackPause);
    }
    return fail("Web-сессия не подтверждена. Кабинет не открыт.");
}

}  // namespace morv
