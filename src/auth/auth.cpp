#include "auth/auth.h"

#include <utility>

#include "common/build_settings.h"
#include "common/json_write.h"

namespace morv {
namespace {

constexpr std::string_view kSignInPrompt = "Войдите через системный браузер.";
constexpr std::string_view kClientUnavailable = "HTTP client unavailable";

}  // namespace

AuthStatus AuthStatus::signed_out(std::string message) {
    return AuthStatus{"signed_out", std::move(message), std::nullopt};
}

AuthConfig default_auth_config() {
    return AuthConfig{"https://" + std::string(build::kAccountHost) + ":18443", std::string(build::kTrustAnchorFile),
                      nullptr};
}

Auth::Auth(std::filesystem::path marker, std::string account_origin, AccountClient account_client, Clock& clocks)
    : marker_path(std::move(marker)),
      origin(std::move(account_origin)),
      client(std::move(account_client)),
      inner(AuthInner{AuthStatus::signed_out(std::string(kSignInPrompt)), std::nullopt, 0}),
      clock(clocks) {}

Result<std::shared_ptr<Auth>> new_auth(std::filesystem::path marker_path) {
    return new_auth(std::move(marker_path), default_auth_config());
}

Result<std::shared_ptr<Auth>> new_auth(std::filesystem::path marker_path, AuthConfig config) {
    auto client = AccountClient::create(std::move(config.trust_anchor_file));
    if (!client) return fail(std::string(kClientUnavailable));
    Clock& clock = config.clock != nullptr ? *config.clock : system_clock();
    return std::make_shared<Auth>(std::move(marker_path), std::move(config.origin), std::move(*client), clock);
}

AuthStatus auth_status_snapshot(Auth& auth) { return auth.inner.lock()->status; }

std::string serialize_auth_status(AuthStatus status) {
    JsonObjectWriter writer;
    writer.text("phase", status.phase);
    if (status.user_id) {
        writer.text("user_id", *status.user_id);
    } else {
        writer.null("user_id");
    }
    writer.text("message", status.message);
    return std::move(writer).finish_text();
}

std::uint64_t new_generation(Auth& auth) { return auth.attempt.fetch_add(1) + 1; }

std::uint64_t current_generation(const Auth& auth) { return auth.attempt.load(); }

bool is_current_generation(const Auth& auth, std::uint64_t generation) { return auth.attempt.load() == generation; }

}  // namespace morv
