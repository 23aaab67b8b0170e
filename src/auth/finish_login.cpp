/*
 * Completes a sign-in from freshly received tokens: it validates and stores them, opens the
 * cabinet window with the session cookie, and only then publishes the signed-in state in
 * auth.inner. The operation lock is held throughout, yet the generation is checked again between
 * the steps, so an outdated attempt stops at the next check. Failures after the first check go
 * through clean_up or revoke the session directly.
 */
#include "auth/finish_login.h"

#include <string>
#include <utility>

#include "auth/cabinet_window.h"
#include "auth/session_cookie.h"
#include "auth/cabinet_close.h"
#include "auth/sign_out.h"
#include "auth/stored_session.h"
#include "shell/app.h"

namespace morv {
namespace {

constexpr std::string_view kCancelled = "Вход отменён.";
constexpr std::string_view kCabinetUnavailable = "Не удалось открыть кабинет.";
constexpr std::string_view kSignedIn = "Вход подтверждён. Данные кабинета находятся в отдельном временном WebView.";

// Undoes a sign-in that got as far as storing its session; looks at no generation.
Status clean_up(Auth& auth, const AppRef& app, const Tokens& tokens, std::string_view message) {
    // Results of the marker and the deletion are ignored, so a failure there neither stops the
    // revocation nor replaces the message of the original error.
    close_cabinet(app);
    (void)write_marker(auth);
    if (auto entry = credential_entry(app->credential_store())) (void)(*entry)->delete_entry();
    revoke_session(auth, tokens);
    return fail(std::string(message));
}

Status clean_up(Auth& auth, const AppRef& app, const Tokens& tokens, const Status& failed) {
    return clean_up(auth, app, tokens, failed.message());
}

}  // namespace

Status finish_login(Auth& auth, const AppRef& app, std::uint64_t generation, Tokens tokens) {
    const auto hold = auth.gate.operation.lock();
    // Nothing has been stored or opened by this call yet, so only its own session is revoked.
    if (!is_current_generation(auth, generation)) {
        revoke_session(auth, tokens);
        return fail(std::string(kCancelled));
    }
    if (auto valid = validate_tokens(tokens); !valid) return clean_up(auth, app, tokens, valid);
    if (auto stored = store_session(auth, app->credential_store(), tokens); !stored) {
        return clean_up(auth, app, tokens, stored);
    }
    if (!is_current_generation(auth, generation)) return clean_up(auth, app, tokens, kCancelled);

    close_cabinet(app);
    auto built = app->build_window(cabinet_window_settings(auth.origin, app));
    if (!built) return clean_up(auth, app, tokens, kCabinetUnavailable);
    WebWindow& cabinet = **built;
    if (!is_current_generation(auth, generation)) {
        (void)cabinet.destroy();
        return clean_up(auth, app, tokens, kCancelled);
    }
    // The cookie must be in place before navigate, so that the first page request can carry it.
    if (auto cookie = install_session_cookie(auth, cabinet, tokens.web_session.view()); !cookie) {
        return clean_up(auth, app, tokens, cookie);
    }
    if (!cabinet.navigate(auth.origin + std::string(kCabinetPagePath))) {
        return clean_up(auth, app, tokens, kCabinetUnavailable);
    }
    if (!is_current_generation(auth, generation)) {
        (void)cabinet.destroy();
        return clean_up(auth, app, tokens, kCancelled);
    }
    if (!cabinet.show()) return clean_up(auth, app, tokens, kCabinetUnavailable);
    (void)cabinet.focus();
    if (!is_current_generation(auth, generation)) {
        close_cabinet(app);
        revoke_session(auth, tokens);
        return fail(std::string(kCancelled));
    }

    const std::uint64_t access_expires_at = auth.clock.unix_now() + tokens.expires_in;
    // Held until return, so the expiry, status and session change together for others taking this
    // lock.
    auto inner = auth.inner.lock();
    inner->access_expires_at = access_expires_at;
    // Reads user_id before the tokens are moved from below.
    inner->status = AuthStatus{"signed_in", std::string(kSignedIn), std::string(tokens.user_id.view())};
    inner->session.reset();
    inner->session.emplace(std::move(tokens));
    return success();
}

}  // namespace morv
