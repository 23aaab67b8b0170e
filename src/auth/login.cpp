/*
 * Carries a sign-in or resume attempt from its first checks to finish_login. begin_attempt makes
 * the attempt the current generation and takes the old session out; then resume_session trades the
 * stored refresh token, or sign_in runs the browser exchange, and both hand their tokens to
 * finish_login. The operation lock is held for short steps and never across the browser wait or a
 * token request, so the generation is checked again after each gap. Failures after begin_attempt
 * pass through fail_attempt.
 */
#include "auth/login.h"

#include <optional>
#include <string>
#include <utility>

#include "auth/callback_listener.h"
#include "auth/finish_login.h"
#include "auth/loopback_listener.h"
#include "auth/post_json.h"
#include "auth/cabinet_close.h"
#include "auth/sign_out.h"
#include "auth/stored_session.h"
#include "common/crypto.h"
#include "common/form_urlencoded.h"
#include "common/unrecoverable.h"
#include "common/url.h"
#include "shell/app.h"

namespace morv {
namespace {

constexpr std::string_view kCancelled = "Вход отменён.";
constexpr std::string_view kClientId = "morv-desktop";

// Steps common to both modes: the new generation, the old session revoked and
// the status "signing_in"; or an early refusal that changes no status.
Result<std::uint64_t> begin_attempt(Auth& auth, const AppRef& app) {
    // Checked before new_generation, so a refusal does not cancel an attempt already running.
    if (auth.gate.update_in_progress.load()) return fail("Выполняется обновление. Дождитесь перезапуска MORV.");
    const std::uint64_t generation = new_generation(auth);
    close_cabinet(app);

    std::optional<Session> previous;
    {
        const auto hold = auth.gate.operation.lock();
        // An update or a newer attempt may have begun while this one waited for the lock.
        if (auth.gate.update_in_progress.load()) return fail("Выполняется обновление.");
        if (!is_current_generation(auth, generation)) return fail(std::string(kCancelled));
        {
            auto inner = auth.inner.lock();
            inner->status = AuthStatus{"signing_in", "Ожидаем подтверждение входа…", std::nullopt};
            previous = std::move(inner->session);
            // Moving from an optional leaves it engaged, so without the reset an emptied session
            // would still count as live.
            inner->session.reset();
        }
        // Closed a second time because an older attempt could show its cabinet between the first
        // close and this lock.
        close_cabinet(app);
    }
    // Sent after the locks are released, so a slow service does not hold up other operations.
    if (previous) revoke_session(auth, *previous);
    return generation;
}

// Ends a failed attempt; only the current one touches the marker, the stored
// secret and the status.
Status fail_attempt(Auth& auth, const AppRef& app, std::uint64_t generation, Failure failure) {
    const auto hold = auth.gate.operation.lock();
    // The marker and the deletion are best effort: their results are dropped, and the caller gets
    // the original failure.
    if (is_current_generation(auth, generation)) {
        (void)write_marker(auth);
        if (auto entry = credential_entry(app->credential_store())) (void)(*entry)->delete_entry();
        auth.inner.lock()->status = AuthStatus::signed_out(failure.message);
    }
    return failure;
}

// --- Resume ---

Result<Stored> read_stored_session(CredentialStore& store) {
    auto entry = credential_entry(store);
    if (!entry) return entry.failure();
    const auto text = (*entry)->get_secret();
    if (!text) return fail("Сохранённого входа нет или системное хранилище недоступно.");
    auto stored = parse_stored(text->view());
    if (!stored) return fail("Сохранённый вход повреждён.");
    return std::move(*stored);
}

Status resume_session(Auth& auth, const AppRef& app, std::uint64_t generation) {
    if (marker_exists(auth)) return fail("Восстановление отключено после выхода. Выполните новый вход.");
    const auto stored = read_stored_session(app->credential_store());
    if (!stored) return stored.failure();
    // A record expiring in the current second is already refused. Comparing the origin keeps a
    // refresh token from being sent to a different service.
    if (stored->origin.view() != auth.origin || stored->expires <= auth.clock.unix_now() ||
        !is_token_text(stored->refresh_token.view())) {
        return fail("Сохранённый вход истёк.");
    }
    auto tokens = post_json<Tokens>(auth, "/desktop/refresh", {{"refresh_token", stored->refresh_token.view()}});
    if (!tokens) return tokens.failure();
    if (tokens->user_id.view() != stored->user_id.view()) {
        // finish_login never sees these tokens, so they must be revoked here.
        revoke_session(auth, *tokens);
        return fail("Аккаунт изменился. Войдите заново.");
    }
    // finish_login takes the operation lock itself, so it is called without it.
    return finish_login(auth, app, generation, std::move(tokens).value());
}

// --- Sign-in through the browser ---

// Blocks resume and clears the stored session before the browser opens.
Status clear_previous_sign_in(Auth& auth, const AppRef& app, std::uint64_t generation) {
    const auto hold = auth.gate.operation.lock();
    if (!is_current_generation(auth, generation)) return fail(std::string(kCancelled));
    // Written before the deletion, so resume stays blocked even if deleting fails.
    if (auto marked = write_marker(auth); !marked) return marked;
    auto entry = credential_entry(app->credential_store());
    if (!entry) return entry.failure();
    if ((*entry)->delete_entry() == DeleteOutcome::failed) return fail("Не удалось очистить прежний вход.");
    return success();
}

std::string authorize_address(const Auth& auth, const std::string& redirect_uri, std::string_view challenge,
                              std::string_view state) {
    const auto base = parse_url(auth.origin + "/desktop/authorize");
    if (!base) unrecoverable("the authorize address does not parse");
    return base->href() + "?" +
           serialise_form_urlencoded({
               {"client_id", std::string(kClientId)},
               {"redirect_uri", redirect_uri},
               {"code_challenge_method", "S256"},
               {"code_challenge", std::string(challenge)},
               {"state", std::string(state)},
           });
}

Status sign_in(Auth& auth, const AppRef& app, std::uint64_t generation) {
    if (auto cleared = clear_previous_sign_in(auth, app, generation); !cleared) return cleared;

    auto listener = LoopbackListener::bind();
    if (!listener) return listener.failure();
    if (auto nonblocking = listener->set_nonblocking(); !nonblocking) return nonblocking;
    const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port()) + "/callback";

    // The verifier stays here until the token request; the browser sees just its challenge.
    const SecretString verifier = random_token();
    const SecretString state = random_token();
    const std::string challenge = pkce_challenge(verifier.view());
    if (!app->open_in_browser(authorize_address(auth, redirect_uri, challenge, state.view()))) {
        return fail("Не удалось открыть системный браузер.");
    }

    const auto code = await_callback(auth, std::move(listener).value(), redirect_uri, state.view(), generation);
    if (!code) return code.failure();
    // Repeats the redirect address given to the browser and proves with the verifier that the same
    // program started the sign-in.
    auto tokens = post_json<Tokens>(auth, "/desktop/token",
                                    {{"client_id", kClientId},
                                     {"code", code->view()},
                                     {"code_verifier", verifier.view()},
                                     {"redirect_uri", redirect_uri}});
    if (!tokens) return tokens.failure();
    return finish_login(auth, app, generation, std::move(tokens).value());
}

}  // namespace

Status login(Auth& auth, const AppRef& app, bool resume) {
    const auto generation = begin_attempt(auth, app);
    // Returned directly, without fail_attempt, so an early refusal leaves the status alone.
    if (!generation) return generation.failure();
    Status result = resume ? resume_session(auth, app, *generation) : sign_in(auth, app, *generation);
    if (!result) return fail_attempt(auth, app, *generation, result.failure());
    return result;
}

}  // namespace morv
