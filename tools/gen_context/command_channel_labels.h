// Which windows get the command channel, from the resolved grant table.
#pragma once

#include <string>
#include <vector>

#include "shell/app_context.h"

namespace morv::gen {

// Every window and web-view pattern that an allowing grant names, each once, in
// sorted order. A window whose label none of them matches could not have a call
// admitted, so its web view gets no message handler at all.
std::vector<std::string> command_channel_labels(const GrantTable& grants);

}  // namespace morv::gen
