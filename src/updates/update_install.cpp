/*
 * Takes the record and the package from the state under the lock, prepares auth, verifies the
 * bytes once more, installs them and asks for a restart. Auth is prepared only when a package is
 * in hand, and a refusal there ends the operation before anything is installed.
 */
#include "updates/update_install.h"

#include <string_view>
#include <utility>

#include "auth/update_guard.h"

namespace morv {
namespace {

constexpr std::string_view kNotChosen = "Обновление не выбрано.";
constexpr std::string_view kNotDownloaded = "Сначала скачайте и проверьте обновление.";
constexpr std::string_view kNotInstalled =
    "Установка не завершена. Перезапустите MORV и проверьте версию перед повторной попыткой.";

Status install_steps(UpdateState& state, const AppRef& app, Auth& auth) {
    std::optional<UpdateRecord> record;
    std::optional<FetchedBody> package;
    {
        auto inner = state.inner.lock();
        if (!inner->pending) return fail(std::string(kNotChosen));
        record = inner->pending;
        package = std::exchange(inner->downloaded, std::nullopt);
        // The exchange has already emptied downloaded, so an attempt uses up its package: after a
        // failure the release is still pending, but it must be downloaded again.
        if (!package) return fail(std::string(kNotDownloaded));
        set_update_phase(inner->status, "installing", "Установка и перезапуск MORV…");
    }
    if (Status guarded = prepare_auth_for_update(auth, app); !guarded) return guarded;
    // The order matters: && keeps install_update from running on bytes that fail verification.
    if (verify_update(*record, *package) && install_update(app->updater(), *record, *package)) {
        app->updater().restart();
        return success();
    }
    // Reached only when verification or installation fails; the success path returns above without
    // touching this flag.
    auth.gate.update_in_progress.store(false);
    return fail(std::string(kNotInstalled));
}

}  // namespace

Status run_update_install(UpdateState& state, const AppRef& app, Auth& auth) {
    return run_update_operation(state, [&] { return install_steps(state, app, auth); });
}

}  // namespace morv
