/*
 * Keeps a signed-in session alive from a background thread that never ends. Each round sleeps,
 * copies the session, asks the service for a new web session or for new tokens, and applies the
 * answer. The requests are made from the copy with neither lock held, so the session may change
 * meanwhile; each applying step therefore takes the operation lock again and compares the
 * generation before it acts. An outdated round is dropped quietly, while a real failure ends the
 * session with a reason. Where both locks are needed, operation is taken before inner.
 */
#include "auth/session_watchdog.h"

#include <optional>
#include <string>
#include <utility>

#include "auth/cabinet_window.h"
#include "auth/post_json.h"
#include "auth/session_cookie.h"
#include "auth/sign_out.h"
#include "auth/stored_session.h"
#include "common/crypto.h"
#include "common/plain_thread.h"
#include "desktop/notification_delivery.h"
#include "desktop/notification_state.h"
#include "shell/app.h"

namespace morv {
namespace {

constexpr std::string_view kRefreshPath = "/desktop/refresh";
constexpr std::string_view kNoCabinetAtCheck = "Кабинет закрыт. Войдите заново.";
constexpr std::string_view kNoCabinetForTokens = "Кабинет закрыт.";
constexpr std::string_view kAccountChanged = "Аккаунт изменился.";
// The same range, 1 to 30, that validate_tokens sets for web_expires_in; the two should change
// together.
constexpr std::uint64_t kShortestWebSession = 1;
constexpr std::uint64_t kLongestWebSession = 30;

// What a round works from, taken under both locks. The tokens are wiped when it goes.
struct RoundCopy {
    Session session;
    std::uint64_t access_expires_at = 0;
    std::uint64_t generation = 0;
};

// How an applying step ended: applied (true), dropped quietly (false), or
// failed with the reason to end the session.
using Applied = Result<bool>;

// Holding both locks makes the session, its expiry and the generation belong together. Empty when
// nobody is signed in.
std::optional<RoundCopy> take_round_copy(Auth& auth) {
    const auto operation = auth.gate.operation.lock();
    const auto inner = auth.inner.lock();
    if (!inner->session) return std::nullopt;
    return RoundCopy{*inner->session, inner->access_expires_at, current_generation(auth)};
}

// The session-lost notice names the round's generation, not the counter after
// the session end has moved it on.
void end_round_session(Auth& auth, const AppRef& app, std::uint64_t generation, std::string reason) {
    const auto operation = auth.gate.operation.lock();
    // Another sign-in or sign-out may have come since the copy was taken; that newer state must
    // not be ended for this round's failure.
    if (!is_current_generation(auth, generation)) return;
    end_session_with_reason(auth, app, operation, std::move(reason));
    if (const auto notifications = app->states().try_get<NotificationState>()) {
        notify_session_lost(*notifications, *app, generation);
    }
}

// Ends the session when the step failed; answers whether it was applied.
bool settle(Auth& auth, const AppRef& app, std::uint64_t generation, Applied applied) {
    // This tests for a failure, not for the value false: a quietly dropped step passes here and is
    // returned as false below. The applying step is evaluated as an argument, so its operation
    // lock is already released when end_round_session takes it again.
    if (!applied) {
        end_round_session(auth, app, generation, applied.message());
        return false;
    }
    return *applied;
}

Applied apply_web_session(Auth& auth, const AppRef& app, const RoundCopy& copy, const WebSession& answer) {
    const auto operation = auth.gate.operation.lock();
    if (!is_current_generation(auth, copy.generation)) return false;
    if (!web_session_answer_passes(answer, copy.session.user_id.view())) return fail(std::string(kAccountChanged));
    // A cabinet that went meanwhile, before the install or during it, is found
    // missing by the next round.
    const WindowRef cabinet = find_cabinet(app);
    if (!cabinet) return false;
    if (Status installed = install_session_cookie(auth, *cabinet, answer.web_session.view()); !installed) {
        if (!find_cabinet(app)) return false;
        return installed.failure();
    }
    return true;
}

bool renew(Auth& auth, const AppRef& app, const RoundCopy& copy) {
    // A failed request is not tried again within the round; its message becomes the reason the
    // session ends.
    const Result<WebSession> answer = post_json<WebSession>(auth, kSessionPath, {}, copy.session.access_token.view());
    if (!answer) return settle(auth, app, copy.generation, answer.failure());
    return settle(auth, app, copy.generation, apply_web_session(auth, app, copy, *answer));
}

// The answered tokens are revoked on every way out but two: a cabinet that has
// gone, and success, where they become the live session.
Applied apply_refreshed_tokens(Auth& auth, const AppRef& app, std::uint64_t generation, Tokens tokens) {
    const auto operation = auth.gate.operation.lock();
    // Refers to tokens rather than copying them, so it may only be used before they are moved into
    // the live session below. The revoke runs with the operation lock held.
    const auto revoked = [&](Applied outcome) {
        revoke_session(auth, tokens);
        return outcome;
    };
    if (!is_current_generation(auth, generation)) return revoked(false);
    const WindowRef cabinet = find_cabinet(app);
    if (!cabinet) return fail(std::string(kNoCabinetForTokens));
    if (Status valid = validate_tokens(tokens); !valid) return revoked(valid.failure());
    if (Status stored = store_session(auth, app->credential_store(), tokens); !stored) {
        return revoked(stored.failure());
    }
    // Checked again because the counter may have moved while the tokens were being stored; they
    // must then not become the live session.
    if (!is_current_generation(auth, generation)) return revoked(false);
    if (Status installed = install_session_cookie(auth, *cabinet, tokens.web_session.view()); !installed) {
        // A cabinet that went during the install failed it.
        return revoked(find_cabinet(app) ? installed.failure() : fail(std::string(kNoCabinetForTokens)));
    }

    // The lifetime becomes a point in time: at 1000 with expires_in 300 the access token runs out
    // at 1300. The tokens were validated above, so at most 300 is added.
    const std::uint64_t access_expires_at = auth.clock.unix_now() + tokens.expires_in;
    // Taken only now, so inner is not held during the store and the cookie install. Expiry and
    // tokens change under the one lock, and take_round_copy cannot see a new one beside an old
    // one.
    const auto inner = auth.inner.lock();
    inner->access_expires_at = access_expires_at;
    inner->session.reset();
    inner->session.emplace(std::move(tokens));
    return true;
}

bool refresh(Auth& auth, const AppRef& app, const RoundCopy& copy) {
    Result<Tokens> answer =
        post_json<Tokens>(auth, kRefreshPath, {{"refresh_token", copy.session.refresh_token.view()}});
    if (!answer) return settle(auth, app, copy.generation, answer.failure());
    {
        // The inner block limits the life of these tokens: for another account they are revoked
        // and destroyed before the session is ended below.
        Tokens tokens = std::move(answer).value();
        if (tokens.user_id.view() == copy.session.user_id.view()) {
            return settle(auth, app, copy.generation,
                          apply_refreshed_tokens(auth, app, copy.generation, std::move(tokens)));
        }
        // Another account: no lock is held for this revoke.
        revoke_session(auth, tokens);
    }
    return settle(auth, app, copy.generation, fail(std::string(kAccountChanged)));
}

// Subtracts the smaller from the larger, since an unsigned difference would wrap: 5 and 8 give 3
// in either order. A clock set back thus counts as a gap too.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

bool hide_cabinet_for_check(Auth& auth, const AppRef& app, std::uint64_t generation) {
    const auto operation = auth.gate.operation.lock();
    if (!is_current_generation(auth, generation)) return false;
    const WindowRef cabinet = find_cabinet(app);
    if (!cabinet) return false;
    // Asked before hiding, as the answer decides whether the window is shown again. If the
    // question itself fails, the window counts as not visible and stays hidden after the check.
    const Result<bool> visible = cabinet->is_visible();
    (void)cabinet->hide();
    return visible.ok() && *visible;
}

void show_cabinet_after_check(Auth& auth, const AppRef& app, std::uint64_t generation) {
    const auto operation = auth.gate.operation.lock();
    if (!is_current_generation(auth, generation)) return;
    if (const WindowRef cabinet = find_cabinet(app)) (void)cabinet->show();
}

bool web_session_answer_passes(const WebSession& answer, std::string_view user_id) {
    return answer.user_id.view() == user_id && is_token_text(answer.web_session.view()) &&
           answer.web_expires_in >= kShortestWebSession && answer.web_expires_in <= kLongestWebSession;
}

// The guard parameter makes the caller show that it holds the operation lock. The generation moves
// on first, so steps still working from the old one drop their results. The status is written
// last, so that the given reason stands after the sign-out.
void end_session_with_reason(Auth& auth, const AppRef& app, const BreakableMutex::Guard& operation_held,
                             std::string reason) {
    (void)new_generation(auth);
    (void)sign_out(auth, app, operation_held);
    auth.inner.lock()->status = AuthStatus::signed_out(std::move(reason));
}

void session_watchdog_round(Auth& auth, const AppRef& app, std::uint64_t& previous) {
    // Sleeping comes first, so even a round that returns early, with no session or no cabinet,
    // costs a full pause and the endless loop does not spin.
    auth.clock.sleep_for(kWatchdogPause);
    // The pause is part of the gap, so an ordinary round measures about its length; a much larger
    // value means the wall clock jumped or the thread stood still.
    const std::uint64_t gap = distance(previous, auth.clock.unix_now());
    previous = auth.clock.unix_now();

    const std::optional<RoundCopy> copy = take_round_copy(auth);
    if (!copy) return;
    // The cabinet is hidden only after a large gap, because the right side runs only when the left
    // is true. It then stays out of sight until the session has been confirmed.
    const bool was_visible = gap >= kWallClockGapSeconds && hide_cabinet_for_check(auth, app, copy->generation);
    if (!find_cabinet(app)) {
        end_round_session(auth, app, copy->generation, std::string(kNoCabinetAtCheck));
        return;
    }
    // With enough life left in the access token only the web session is renewed; otherwise all
    // tokens are refreshed. With expiry at 1300 and the clock at 1000, a margin below 300 means
    // renewing, and one of exactly 300 already means refreshing.
    const bool renewing = copy->access_expires_at > auth.clock.unix_now() + kRefreshMarginSeconds;
    const bool checked = renewing ? renew(auth, app, *copy) : refresh(auth, app, *copy);
    // A dropped or failed check leaves the cabinet hidden.
    if (checked && was_visible) show_cabinet_after_check(auth, app, copy->generation);
}

// Owns its share of Auth, which keeps the object alive for as long as the loop runs.
void session_watchdog(std::shared_ptr<Auth> auth, AppRef app) {
    std::uint64_t previous = auth->clock.unix_now();
    for (;;) session_watchdog_round(*auth, app, previous);
}

void spawn_session_watchdog(std::shared_ptr<Auth> auth, AppRef app) {
    // The lambda is mutable so that the captured pointers can be moved on; in a const one they
    // would be copied.
    spawn_plain_thread([auth = std::move(auth), app = std::move(app)]() mutable {
        session_watchdog(std::move(auth), std::move(app));
    });
}

}  // namespace morv
