// The host parser of the URL Standard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morv {

// Parses the host part of a URL and returns it serialised: a lower-case ASCII
// domain, a dotted IPv4 address, an IPv6 address in "[...]", or, when
// `is_opaque` (a non-special scheme), the opaque host as written with C0
// controls and non-ASCII bytes percent-encoded. `input` is UTF-8.
// Returns nullopt when the host is not valid.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace morv
