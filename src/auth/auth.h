// The program's one authentication object: the account-service client, the
// resume-block marker's path, the locked status and session, the attempt
// counter and the update gate.
//
// Locks:
//  - the operation lock (`gate.operation`) serialises the steps of sign-in and
//    resume that touch the session and the stored credential, the sign-out, the
//    applying steps of the watchdog, the cabinet re-open and the update guard.
//    It may be held across network requests and window operations, so nothing
//    that can run on the main thread takes it.
//  - the state lock (`inner`) is held only to copy or replace members of
//    AuthInner: never across a request, a file or credential-store access or a
//    window operation.
//  - order: the operation lock first, then the state lock, never the reverse.
//
// Generations: an operation that supersedes everything before it takes
// `new_generation`; one that only observes takes `current_generation`. At each
// checkpoint it asks `is_current_generation` and stops quietly when a newer
// operation has begun.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "auth/account_client.h"
#include "auth/session_records.h"
#include "common/broken_lock.h"
#include "common/clock.h"
#include "common/result.h"

namespace morv {

// What the control page shows.
struct AuthStatus {
    std::string phase;  // "signed_out", "signing_in" or "signed_in"
    std::string message;
    std::optional<std::string> user_id;  // only when signed in

    static AuthStatus signed_out(std::string message);
    friend bool operator==(const AuthStatus&, const AuthStatus&) = default;
};

struct AuthInner {
    AuthStatus status;
    std::optional<Session> session;
    std::uint64_t access_expires_at = 0;  // seconds since the Unix epoch
};

struct UpdateGate {
    BreakableMutex operation;
    std::atomic<bool> update_in_progress{false};
};

struct AuthConfig {
    std::string origin;             // "https://HOST:18443", no trailing slash
    std::string trust_anchor_file;  // PEM of an extra trust anchor; empty for none
    Clock* clock = nullptr;         // the system's clocks when null
};

// The build's account service ("https://" + host + ":18443") and trust anchor.
AuthConfig default_auth_config();

struct Auth {
    Auth(std::filesystem::path marker, std::string account_origin, AccountClient account_client, Clock& clocks);

    const std::filesystem::path marker_path;
    const std::string origin;  // every request goes to this origin followed by a path
    const AccountClient client;
    GuardedLock<AuthInner> inner;
    std::atomic<std::uint64_t> attempt{0};
    UpdateGate gate;
    Clock& clock;
    // Whether a cabinet that has lost its page may still be taken back to the
    // cabinet page: each confirmed web-session cookie allows it once more, and
    // one reload uses it up. Read and written without a lock, on any thread.
    std::atomic<bool> cabinet_reload_left{false};
};

// The Auth of the build's account service, or "HTTP client unavailable".
Result<std::shared_ptr<Auth>> new_auth(std::filesystem::path marker_path);
Result<std::shared_ptr<Auth>> new_auth(std::filesystem::path marker_path, AuthConfig config);

AuthStatus auth_status_snapshot(Auth& auth);

// {"phase":…,"user_id":… or null,"message":…}, compact.
std::string serialize_auth_status(AuthStatus status);

// Supersedes every operation before it: the counter's value after adding 1.
std::uint64_t new_generation(Auth& auth);
// Observes without superseding: the counter's value now.
std::uint64_t current_generation(const Auth& auth);
bool is_current_generation(const Auth& auth, std::uint64_t generation);

}  // namespace morv
