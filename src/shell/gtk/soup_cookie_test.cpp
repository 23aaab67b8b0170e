/*
 * Checks the cookie conversions against real libsoup objects, with no web engine or network. Two
 * tests send a cookie to libsoup and back and compare the fields; the others look at the libsoup
 * cookie itself or at the refusal.
 */
#include "shell/gtk/soup_cookie.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

Cookie session_cookie(Cookie::SameSite same_site) {
    return Cookie{"__Host-morv_desktop_session", "v4lue", "localhost", "/", true, true, same_site};
}

TEST(SoupCookie, KeepsEveryAttributeBothWays) {
    for (const auto same_site : {Cookie::SameSite::none, Cookie::SameSite::lax, Cookie::SameSite::strict}) {
        const Cookie cookie = session_cookie(same_site);
        auto soup = to_soup_cookie(cookie);
        ASSERT_TRUE(soup.ok());
        // No expiry date is what makes it a session cookie.
        EXPECT_EQ(soup_cookie_get_expires(soup->get()), nullptr);
        const Cookie back = from_soup_cookie(soup->get());
        EXPECT_EQ(back.name, cookie.name);
        EXPECT_EQ(back.value, cookie.value);
        EXPECT_EQ(back.domain, cookie.domain);
        EXPECT_EQ(back.path, cookie.path);
        EXPECT_TRUE(back.secure);
        EXPECT_TRUE(back.http_only);
        EXPECT_EQ(back.same_site, same_site);
    }
}

TEST(SoupCookie, AHostOnlyDomainKeepsItsFormAndAMissingPathIsTheRoot) {
    // Only the first four members are given, so the flags expected to be false below come from
    // Cookie's own initial values.
    Cookie cookie{"name", "value", "account.example", std::nullopt};
    auto soup = to_soup_cookie(cookie);
    ASSERT_TRUE(soup.ok());
    EXPECT_STREQ(soup_cookie_get_domain(soup->get()), "account.example");
    EXPECT_STREQ(soup_cookie_get_path(soup->get()), "/");
    EXPECT_FALSE(soup_cookie_get_secure(soup->get()));
    EXPECT_FALSE(soup_cookie_get_http_only(soup->get()));
}

TEST(SoupCookie, ANamelessCookieKeepsItsValue) {
    // The value looks like a name and value pair. It must come back whole under an empty name, not
    // split at the equals sign into a cookie of that name.
    auto soup = to_soup_cookie(Cookie{"", "__Host-morv_desktop_session=EVIL", "localhost", "/app"});
    ASSERT_TRUE(soup.ok());
    const Cookie back = from_soup_cookie(soup->get());
    EXPECT_EQ(back.name, "");
    EXPECT_EQ(back.value, "__Host-morv_desktop_session=EVIL");
    EXPECT_EQ(back.path, "/app");
}

TEST(SoupCookie, RefusesACookieWithoutDomain) {
    // A domain that is absent and one that is empty reach the refusal through different halves of
    // its condition, so both are tried.
    EXPECT_FALSE(to_soup_cookie(Cookie{"name", "value", std::nullopt, "/"}).ok());
    EXPECT_FALSE(to_soup_cookie(Cookie{"name", "value", "", "/"}).ok());
}

}  // namespace
}  // namespace morv
