/*
 * Ends a session locally first and on the server last. logout supersedes running operations,
 * closes the cabinet and takes the operation lock; sign_out, which needs that lock held, clears
 * the session, writes the marker, deletes the stored record and then revokes the tokens.
 */
#include "auth/sign_out.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/cabinet_close.h"
#include "auth/post_json.h"
#include "auth/stored_session.h"
#include "shell/app.h"

namespace morv {
namespace {

constexpr std::string_view kSignedOut = "Вы вышли. Локальный кабинет закрыт.";
constexpr std::string_view kNotDeleted = "Не удалось удалить запись из системного хранилища.";
constexpr std::string_view kRevokePath = "/desktop/revoke";

// The answer is dropped, so a failed revocation does not fail the sign-out.
void send_revoke(const Auth& auth, std::string_view refresh_token, std::optional<std::string_view> bearer) {
    (void)post_json<AnyJsonValue>(auth, kRevokePath, {{"refresh_token", refresh_token}}, bearer);
}

// The stored record, or none when the entry cannot be opened or read or does
// not hold a valid record. The secret text is wiped before the entry goes.
std::optional<Stored> read_stored(CredentialStore& store) {
    auto entry = credential_entry(store);
    if (!entry) return std::nullopt;
    const auto secret = (*entry)->get_secret();
    if (!secret) return std::nullopt;
    return parse_stored(secret->view());
}

Status delete_stored(CredentialStore& store) {
    auto entry = credential_entry(store);
    if (!entry) return entry.failure();
    // Outcomes other than failed count as deleted.
    if ((*entry)->delete_entry() == DeleteOutcome::failed) return fail(std::string(kNotDeleted));
    return success();
}

}  // namespace

Status logout(Auth& auth, const AppRef& app) {
    const std::uint64_t generation = new_generation(auth);
    close_cabinet(app);
    const auto operation = auth.gate.operation.lock();
    // A newer operation may have started during the wait for the lock; it then takes over, and
    // this call reports success.
    if (!is_current_generation(auth, generation)) return success();
    return sign_out(auth, app, operation);
}

Status sign_out(Auth& auth, const AppRef& app, const BreakableMutex::Guard& /*operation_held*/) {
    std::optional<Session> session;
    {
        auto inner = auth.inner.lock();
        inner->status = AuthStatus::signed_out(std::string(kSignedOut));
        // Moved out under the inner lock, so the revocation can run without it.
        session = std::exchange(inner->session, std::nullopt);
    }
    close_cabinet(app);
    const Status marker = write_marker(auth);
    // Must be read before the deletion, as its token may be needed below.
    std::optional<Stored> stored = read_stored(app->credential_store());
    const Status deleted = delete_stored(app->credential_store());

    if (session) {
        revoke_session(auth, *session);
    } else if (stored) {
        // With no session in memory there is no access token to send.
        send_revoke(auth, stored->refresh_token.view(), std::nullopt);
    }

    // Reported only now, so neither failure prevents the revocation; the marker's comes first.
    if (!marker) return marker;
    return deleted;
}

void revoke_session(const Auth& auth, const Tokens& tokens) {
    send_revoke(auth, tokens.refresh_token.view(), tokens.access_token.view());
}

void auth_worker_thread(std::shared_ptr<Auth> auth, AppRef app) {
    (void)logout(*auth, app);
}

}  // namespace morv
