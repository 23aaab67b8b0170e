/*
 * Holds the operation lock through the whole sequence, so no other holder of that lock runs
 * between the signed-out check and the closing of the cabinet.
 */
#include "auth/update_guard.h"

#include <string>
#include <string_view>

#include "auth/cabinet_close.h"
#include "auth/stored_session.h"

namespace morv {
namespace {

constexpr std::string_view kSignOutFirst = "Сначала выйдите из аккаунта и завершите вход перед обновлением.";

}  // namespace

Status prepare_auth_for_update(Auth& auth, const AppRef& app) {
    const auto operation = auth.gate.operation.lock();
    {
        const auto inner = auth.inner.lock();
        if (inner->status.phase != "signed_out" || inner->session) return fail(std::string(kSignOutFirst));
    }
    // The marker goes before the flag, so a failed write returns with flag, generation and cabinet
    // untouched.
    if (Status marker = write_marker(auth); !marker) return marker;
    auth.gate.update_in_progress.store(true);
    new_generation(auth);
    close_cabinet(app);
    return success();
}

}  // namespace morv
