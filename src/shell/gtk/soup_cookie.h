// The shell's cookies as the web engine's cookie manager takes and gives them.
#pragma once

#include <memory>

#include <libsoup/soup.h>

#include "common/result.h"
#include "shell/window.h"

namespace morv {

// Frees the cookie after wiping its value, which may carry a secret.
void free_soup_cookie(SoupCookie* cookie);

struct SoupCookieFree {
    void operator()(SoupCookie* cookie) const { free_soup_cookie(cookie); }
};
using SoupCookiePtr = std::unique_ptr<SoupCookie, SoupCookieFree>;

// A session cookie (no expiry). A domain without a leading dot makes it host-only;
// a missing path is "/". A cookie may be nameless, as the engine keeps those that
// pages set; one without a domain is refused.
Result<SoupCookiePtr> to_soup_cookie(const Cookie& cookie);

Cookie from_soup_cookie(SoupCookie* cookie);

}  // namespace morv
