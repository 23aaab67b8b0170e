// The local asset scheme in a web context: "morvapp://localhost/<path>" is served
// from the context's asset table, HTML pages with their content security policy.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/app_context.h"

namespace morv {

// Registers the scheme in the context, as a secure and local scheme, so that no
// remote page can load or open its pages. `context` must outlive `web_context`.
void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace morv
