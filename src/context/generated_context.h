// The application context that the build generates from app/morv.config.json,
// the permission and capability files and the control page in
// .generated/preview-shell. Every value is a compiled-in constant; nothing is
// read from disk or changed at run time.
#pragma once

#include "shell/app_context.h"

namespace morv {

// The three page files, Brotli-compressed, with the policy's hash of the script.
// Start-up prepares it and moves it into the context-creation thread.
AssetTable embedded_asset_table();

// The body of the context-creation thread: the complete context around `assets`.
// A compiled-in value that does not parse throws, ending that thread abnormally.
AppContext create_generated_context(AssetTable assets);

}  // namespace morv
