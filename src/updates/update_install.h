// The update install: for a signed-out user only, verifies the kept package once
// more, hands it to the updater's installer step and restarts the program.
#pragma once

#include "auth/auth.h"
#include "common/result.h"
#include "shell/events.h"
#include "updates/update_state.h"

namespace morv {

// Every attempt that gets past the check for `pending` consumes the kept package.
// Fails with "Обновление не выбрано.", "Сначала скачайте и проверьте
// обновление.", the refusal of prepare_auth_for_update, or "Установка не
// завершена. Перезапустите MORV и проверьте версию перед повторной попыткой."
// (after which sign-in is allowed again). After a successful installer step the
// shell's restart ends the process; it returns only on a test double, and the
// answer is then success.
Status run_update_install(UpdateState& state, const AppRef& app, Auth& auth);

}  // namespace morv
