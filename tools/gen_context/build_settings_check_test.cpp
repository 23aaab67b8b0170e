/*
 * Runs the origin check over a table of accepted and refused spellings, and the key check over one
 * whole key file and several incomplete ones.
 */
#include "build_settings_check.h"

#include <gtest/gtest.h>

#include "common/crypto.h"

namespace morv::gen {
namespace {

TEST(BuildSettingsCheck, DownloadsOriginMustBeASerialisedHttpsOrigin) {
    struct Case {
        std::string_view origin;
        // No value means that the origin must be refused.
        std::optional<std::string_view> host;
    };
    // Each refused https spelling differs from its own serialised origin: the trailing slash, the
    // path, the user and the default port 443 are dropped, and the capital D is lowered. Port
    // 18444 is not the default, so it stays in the origin but not in the host.
    const Case cases[] = {
        {"https://downloads.morv.example", "downloads.morv.example"},
        {"https://localhost:18444", "localhost"},
        {"https://127.0.0.1:8443", "127.0.0.1"},
        {"http://downloads.morv.example", std::nullopt},
        {"https://downloads.morv.example/", std::nullopt},
        {"https://downloads.morv.example/updates", std::nullopt},
        {"https://Downloads.morv.example", std::nullopt},
        {"https://user@downloads.morv.example", std::nullopt},
        {"https://downloads.morv.example:443", std::nullopt},
        {"https://xn--80ak6aa92e.example", "xn--80ak6aa92e.example"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto host = downloads_host(c.origin);
        ASSERT_EQ(host.ok(), c.host.has_value()) << c.origin;
        if (c.host) {
            EXPECT_EQ(*host, *c.host) << c.origin;
        }
    }
}

TEST(BuildSettingsCheck, UpdateKeyMustBeTheBase64TextOfAPublicKeyFile) {
    const std::string key_file =
        "untrusted comment: minisign public key CF8F7890EA5C44CF\n"
        "RWTPRFzqkHiPz1t9pIdpmiljRI99wF7HoAvvyKuEUfJTuVUa0JwABR6n\n";
    const auto encode = [](std::string_view text) {
        return base64_encode({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    };
    EXPECT_TRUE(check_update_pubkey(encode(key_file)).ok());
    // The key line without its comment line does not decode to text that starts with "untrusted
    // comment:".
    EXPECT_FALSE(check_update_pubkey("RWTPRFzqkHiPz1t9pIdpmiljRI99wF7HoAvvyKuEUfJTuVUa0JwABR6n").ok());
    // The comment line alone has the right start, but no later line begins with RW.
    EXPECT_FALSE(check_update_pubkey(encode("untrusted comment: no key\n")).ok());
    EXPECT_FALSE(check_update_pubkey("").ok());
}

}  // namespace
}  // namespace morv::gen
