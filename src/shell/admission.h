// The shell's admission check: whether the grant table lets a page's call through
// to the program's command dispatcher.
#pragma once

#include <string_view>

#include "common/result.h"
#include "shell/app_context.h"

namespace morv {

// Admits the call when no denying grant matches its context and an allowing grant
// does: its context matches, and one of its window patterns matches the window's
// label or one of its web-view patterns the web view's. Grants carry no address
// patterns, so a call from a remote page (`local_origin` false, `remote_url` its
// address) has no grant and is always refused.
// A refused call fails with "Command <name> not allowed by ACL".
Status admit_call(const GrantTable& grants, std::string_view command, std::string_view window_label,
                  std::string_view webview_label, bool local_origin, std::string_view remote_url);

}  // namespace morv
