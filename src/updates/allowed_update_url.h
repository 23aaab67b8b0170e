// The one address shape under which the downloads server publishes a package:
// the downloads origin, then "/releases/{V}/MORV-Desktop-{V}-{S}" for a plain
// release version V and the target's file suffix S.
#pragma once

#include <string_view>

#include "common/build_settings.h"
#include "common/url.h"

namespace morv {

// True only when the target is "windows-x86_64" or "darwin-aarch64", the version
// text is a semantic version without pre-release or build parts, and the address
// is on the downloads origin, without user name, password, query or fragment,
// with exactly the path built from the version text and the target's suffix.
bool is_allowed_update_url(const Url& url, std::string_view version, std::string_view target,
                           std::string_view downloads_origin = build::kDownloadsOrigin);

}  // namespace morv
