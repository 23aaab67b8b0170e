// Serving the embedded assets of the local asset scheme, with the content security
// policy of HTML pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"

namespace morv {

// Texts in a page that the shell replaces, each occurrence by a fresh nonce that the
// page's policy then admits: in script-src and in style-src respectively.
inline constexpr std::string_view kScriptNoncePlaceholder = "__MORV_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__MORV_STYLE_NONCE__";

struct AssetResponse {
    std::vector<std::uint8_t> body;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML pages only
};

// The asset for the path of a request's address (no query or fragment), after the fallbacks to the ".html" form, the
// "/index.html" form and finally "index.html"; nothing when none of them is in the
// table or its stored bytes do not decompress.
std::optional<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path);

}  // namespace morv
