// The local asset origin: the addresses under which the shell serves the embedded
// control page.
#pragma once

#include <string_view>

namespace morv {

// True exactly for the asset scheme with host "localhost", and for "http" or
// "https" with the asset pseudo-host. Only the parsed scheme and host count; an
// address that does not parse, or has no host, is not local.
bool is_local_url(std::string_view url);

}  // namespace morv
