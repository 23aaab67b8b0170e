// The shell's cookies as the web engine's cookie manager takes and gives them.
#pragma once

#include <memory>

#include <libsoup/soup.h>

#include "common/result.h"
#include "shell/window.h"

namespace morv {

struct SoupCookieFree {
    void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
};
using SoupCookiePtr = std::unique_ptr<SoupCookie, SoupCookieFree>;

// A session cookie (no expiry). A domain without a leading dot makes it host-only;
// a missing path is "/". A cookie without a name or a domain is refused.
Result<SoupCookiePtr> to_soup_cookie(const Cookie& cookie);

Cookie from_soup_cookie(SoupCookie* cookie);

}  // namespace morv
