/*
 * Lets a navigation pass only if is_local_url accepts the address, and refuses new windows and
 * downloads whatever their arguments.
 */
#include "main/control_navigation.h"

#include "main/local_url.h"

namespace morv {

bool allow_control_navigation(const std::string& url) { return is_local_url(url); }

bool refuse_new_window(const std::string&, const std::string&) { return false; }

bool refuse_download(const std::string&) { return false; }

}  // namespace morv
