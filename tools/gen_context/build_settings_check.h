// Checks of the build settings that go into the context, so that a wrong value
// fails the build instead of reaching the program.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace morv::gen {

// The downloads origin must be an https origin exactly as the URL Standard
// serialises it: no path, no trailing "/", no user, query or fragment. Gives its
// host name, which the control page names; it must be plain ASCII host text.
Result<std::string> downloads_host(std::string_view origin);

// The update key is the base64 text of a minisign public-key file.
Status check_update_pubkey(std::string_view pubkey);

}  // namespace morv::gen
