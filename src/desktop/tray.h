// The tray icon: its picture, tooltip and menu.
#pragma once

#include <string_view>

#include "common/result.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace morv {

inline constexpr std::string_view kTrayId = "morv-tray";
inline constexpr std::string_view kTrayTooltip = "MORV · Desktop QA";
inline constexpr int kTrayPictureSize = 22;

// The tray's settings: identifier, picture, tooltip and the seven-entry menu.
TraySettings tray_settings();

// The 22 × 22 picture: a blue letter V of two three-pixel strokes on transparency.
RgbaImage tray_picture();

// Builds the tray and writes "tray_created"; on failure returns the shell's error
// unchanged and writes nothing.
Status create_tray(App& app);

}  // namespace morv
