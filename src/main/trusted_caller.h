// The check that every command runs first: the caller must be the control window
// showing a page of the local asset origin.
#pragma once

#include <string_view>

#include "common/result.h"
#include "shell/window.h"

namespace morv {

inline constexpr std::string_view kUntrustedCallerMessage = "Недопустимый источник.";

// Reads the window's current address anew on every call and changes nothing.
// Fails with kUntrustedCallerMessage when the address cannot be read, is not
// local, or the label is not exactly "control".
Status ensure_trusted_caller(WebWindow& window);

}  // namespace morv
