// The update download: fetches the package of the release that the last check
// offered, verifies its minisign signature and signed version, and keeps the
// verified bytes in the state, in memory only.
#pragma once

#include <cstddef>

#include "common/result.h"
#include "updates/update_state.h"

namespace morv {

inline constexpr std::size_t kPackageLimit = 268'435'456;

// Ends in "verified" with the package kept, or in "error" with no package and
// `pending` and its version left for another try: "Сначала проверьте
// обновления.", "Адрес обновления не разрешён.", a fetch text, "Пакет
// недоступен." or "Подпись или версия пакета не подтверждена. Установка запрещена.".
Status run_update_download(UpdateState& state);

}  // namespace morv
