// Opening an address with the desktop's default handler for its scheme.
#pragma once

#include <string>

#include "common/result.h"

namespace morv {

// Succeeds once the handler has been started; what it does with the address is its own.
Status open_in_default_browser(const std::string& uri);

}  // namespace morv
