// The session watchdog: a thread of its own that keeps the cabinet's web session
// alive while a session exists, and ends the whole session at the first failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "auth/auth.h"
#include "auth/session_records.h"
#include "common/broken_lock.h"
#include "shell/events.h"

namespace morv {

inline constexpr std::chrono::seconds kWatchdogPause{5};
// A wall-clock gap this long or longer between two rounds, in either direction,
// hides a visible cabinet until the round's check has passed.
inline constexpr std::uint64_t kWallClockGapSeconds = 16;
// While the access token has more than this left, a round renews the web session;
// otherwise it refreshes all tokens.
inline constexpr std::uint64_t kRefreshMarginSeconds = 30;

inline constexpr std::string_view kSessionPath = "/desktop/session";

// Starts `session_watchdog` on a plain thread that is never waited for; a thread
// that cannot start is an unrecoverable error ("failed to spawn thread").
void spawn_session_watchdog(std::shared_ptr<Auth> auth, AppRef app);

// Runs rounds for ever, the first one `kWatchdogPause` after the call.
[[noreturn]] void session_watchdog(std::shared_ptr<Auth> auth, AppRef app);

// One round: sleeps `kWatchdogPause` on the clock of `auth`, then, with a session
// and a cabinet window, renews the web session at "/desktop/session" while the
// access token has more than 30 s left and refreshes all tokens at
// "/desktop/refresh" otherwise. Any failure while the round's generation is
// current ends the session with a reason and requests the session-lost notice.
// `previous` is the wall-clock reading taken after the last pause; the round
// replaces it with its own.
void session_watchdog_round(Auth& auth, const AppRef& app, std::uint64_t& previous);

// The cabinet steps of a round after a wall-clock gap, each under the operation
// lock and only while the round's generation is current and the cabinet exists:
// hiding it for the round's check, which answers whether it was visible (a failed
// answer counts as not), and showing it again once the check has passed.
bool hide_cabinet_for_check(Auth& auth, const AppRef& app, std::uint64_t generation);
void show_cabinet_after_check(Auth& auth, const AppRef& app, std::uint64_t generation);

// Whether a "/desktop/session" answer names the account `user_id` byte for byte
// and carries a 43-character web session that lives 1 to 30 seconds.
bool web_session_answer_passes(const WebSession& answer, std::string_view user_id);

// The end of a session by the watchdog or the cabinet re-open, whose generation
// the caller has found current under the operation lock it holds: supersedes every
// running operation, signs out (its answer ignored) and then sets the status
// "signed_out" with the reason in place of the sign-out's own message.
void end_session_with_reason(Auth& auth, const AppRef& app, const BreakableMutex::Guard& operation_held,
                             std::string reason);

}  // namespace morv
