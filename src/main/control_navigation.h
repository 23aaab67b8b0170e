// The handlers of the control window's web view: it stays on the local page,
// opens no window and starts no download.
#pragma once

#include <string>

namespace morv {

// Allows a navigation exactly to an address of the local asset origin, whatever
// its port, path, query or fragment.
bool allow_control_navigation(const std::string& url);

// Every request for a new window is refused.
bool refuse_new_window(const std::string& url, const std::string& features);

// Every download is refused.
bool refuse_download(const std::string& url);

}  // namespace morv
