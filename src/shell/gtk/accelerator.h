// Menu accelerators: the shell's notation ("CmdOrCtrl+Shift+L", modifiers and one
// key joined by "+") in the toolkit's accelerator syntax ("<Control><Shift>l").
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace morv {

// "CmdOrCtrl" and "Ctrl" are the Control key here. A single letter is taken without
// regard to case; any other key keeps its name ("F5", "Delete").
Result<std::string> to_gtk_accelerator(std::string_view notation);

}  // namespace morv
