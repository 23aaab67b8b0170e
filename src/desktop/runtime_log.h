// The QA runtime log: one JSON line per tray and window event, in the folder of
// the notifications setting file.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/app.h"

namespace morv {

inline constexpr std::string_view kRuntimeLogName = "qa-runtime.jsonl";
// A log longer than this is emptied by the next event, which becomes its first line.
inline constexpr std::uintmax_t kRuntimeLogLimit = 65'536;

// Appends the event's line. Writes nothing while no NotificationState is registered;
// every failure ends the call quietly.
void write_runtime_log(App& app, std::string_view event);

}  // namespace morv
