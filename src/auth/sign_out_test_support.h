// Pieces shared by the sign-out and update-guard tests: a temporary folder for
// the marker, an Auth for a given account service and sessions to sign out of.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "auth/auth.h"
#include "auth/session_records.h"

namespace morv::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morv-sign-out.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::shared_ptr<Auth> make_test_auth(std::filesystem::path marker, std::string origin,
                                            std::string trust_anchor = {}) {
    auto auth = new_auth(std::move(marker), AuthConfig{std::move(origin), std::move(trust_anchor), nullptr});
    if (!auth) throw std::runtime_error(auth.message());
    return *auth;
}

// A session that passes validate_tokens; its tokens are 43 times the letters given.
inline Session test_session(const std::string& user_id, char access_letter, char refresh_letter) {
    Session session;
    session.user_id = SecretString(user_id);
    session.access_token = SecretString(std::string(43, access_letter));
    session.refresh_token = SecretString(std::string(43, refresh_letter));
    session.web_session = SecretString(std::string(43, 'W'));
    session.expires_in = 300;
    session.web_expires_in = 30;
    session.refresh_expires_in = 86'400;
    return session;
}

// Makes `session` the live one, as a completed sign-in does.
inline void make_signed_in(Auth& auth, Session session) {
    auto inner = auth.inner.lock();
    inner->status = AuthStatus{"signed_in", "signed in", std::string(session.user_id.view())};
    inner->session = std::move(session);
    inner->access_expires_at = 1'700'000'300;
}

}  // namespace morv::testing
