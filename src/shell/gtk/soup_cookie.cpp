/*
 * Converts cookies between the shell's struct and libsoup's, with one function for each direction.
 * Both look the same-site policy up in one shared table, so a row added there works both ways. A
 * cookie made here belongs to a pointer whose deleter wipes the value before the memory is freed,
 * while a cookie being read is only copied from and stays the caller's.
 */
#include "shell/gtk/soup_cookie.h"

#include <cstring>

#include <sodium.h>

namespace morv {
namespace {

// Passed as the maximum age: -1 makes a cookie without an expiry date, while 0 would make one that
// has already expired.
constexpr int kSessionCookie = -1;

struct SameSiteName {
    Cookie::SameSite shell;
    SoupSameSitePolicy soup;
};

constexpr SameSiteName kSameSiteNames[] = {
    {Cookie::SameSite::none, SOUP_SAME_SITE_POLICY_NONE},
    {Cookie::SameSite::lax, SOUP_SAME_SITE_POLICY_LAX},
    {Cookie::SameSite::strict, SOUP_SAME_SITE_POLICY_STRICT},
};

// A std::string must not be built from a null pointer, so a missing text becomes nullopt.
std::optional<std::string> text_or_none(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

}  // namespace

void free_soup_cookie(SoupCookie* cookie) {
    if (!cookie) return;
    // The value is the cookie's own copy, freed with it.
    if (char* value = const_cast<char*>(soup_cookie_get_value(cookie))) sodium_memzero(value, std::strlen(value));
    soup_cookie_free(cookie);
}

Result<SoupCookiePtr> to_soup_cookie(const Cookie& cookie) {
    if (!cookie.domain || cookie.domain->empty()) return fail("Cookie без домена не может быть установлен.");
    SoupCookiePtr made(soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain->c_str(),
                                       cookie.path.value_or("/").c_str(), kSessionCookie));
    soup_cookie_set_secure(made.get(), cookie.secure);
    soup_cookie_set_http_only(made.get(), cookie.http_only);
    for (const auto& name : kSameSiteNames) {
        if (name.shell == cookie.same_site) soup_cookie_set_same_site_policy(made.get(), name.soup);
    }
    return made;
}

Cookie from_soup_cookie(SoupCookie* cookie) {
    Cookie read;
    read.name = soup_cookie_get_name(cookie);
    read.value = soup_cookie_get_value(cookie);
    read.domain = text_or_none(soup_cookie_get_domain(cookie));
    read.path = text_or_none(soup_cookie_get_path(cookie));
    read.secure = soup_cookie_get_secure(cookie);
    read.http_only = soup_cookie_get_http_only(cookie);
    // A policy that has no row in the table leaves same_site as Cookie initialises it.
    for (const auto& name : kSameSiteNames) {
        if (name.soup == soup_cookie_get_same_site_policy(cookie)) read.same_site = name.shell;
    }
    return read;
}

}  // namespace morv
