// Bringing the control window to the front and hiding every window.
#pragma once

#include "shell/app.h"

namespace morv {

inline constexpr std::string_view kControlWindowLabel = "control";

// Asks the control window to leave the minimized state, show itself and take the
// focus, ignoring each failure, then writes "show_control", with or without the window.
void show_control(App& app);

// Asks every window, in the shell's order, to hide, then writes "hide_all".
void hide_all(App& app);

}  // namespace morv
