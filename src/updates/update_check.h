// The update check: fetches the release manifest from the downloads origin, has
// the updater judge it, checks the offered package address, and records a
// release offered for download, no release, or a failure in the state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/events.h"
#include "updates/update_state.h"

namespace morv {

inline constexpr std::size_t kManifestLimit = 65'536;
inline constexpr std::string_view kManifestPath = "/updates/preview/latest.json";

// The downloads origin followed by kManifestPath.
std::string manifest_address(const UpdateChannelConfig& channel);

// A check always starts from a clean slate (no `pending`, no package) and ends
// in "available" with the release's version, in "idle", or in "error" with one
// of the fetch texts, "Некорректный каталог обновлений.", "Платформа обновлений
// не поддерживается.", "Некорректная конфигурация обновлений.", "Каталог
// обновлений не принят." or "Адрес или платформа обновления не разрешены.".
// The updater's own endpoint setting is not used: the address is compiled in.
Status run_update_check(UpdateState& state, const AppRef& app);

}  // namespace morv
