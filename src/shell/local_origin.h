// The names under which the shell serves the embedded page and its command channel.
#pragma once

#include <string_view>

namespace morv {

// Custom scheme of the embedded assets; the local page is served under host "localhost".
inline constexpr std::string_view kAssetScheme = "morvapp";
// Host name of the same assets over http and https.
inline constexpr std::string_view kAssetPseudoHost = "morvapp.localhost";
inline constexpr std::string_view kLocalPageBase = "morvapp://localhost/";

// Command channel, as the content security policy names it.
inline constexpr std::string_view kIpcScheme = "morvcmd";
inline constexpr std::string_view kIpcPseudoHost = "morvcmd.localhost";

// The global API object that the shell defines in every page.
inline constexpr std::string_view kGlobalApiObject = "morvShell";

}  // namespace morv
