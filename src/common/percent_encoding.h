// Percent-encoding and percent-decoding of the URL Standard.
#pragma once

#include <string>
#include <string_view>

#include "common/secret.h"

namespace morv {

// The percent-encode sets. The fragment and query sets extend the C0 control
// set; special-query and path extend query; each later one extends the one before.
enum class PercentEncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
    form_urlencoded,
};

// Appends `bytes` (UTF-8) to `out`, writing each byte of `set` as "%" and two
// upper-case hexadecimal digits.
void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set);
std::string percent_encode(std::string_view bytes, PercentEncodeSet set);

// Replaces each "%" followed by two hexadecimal digits with the byte they name;
// every other byte, including a "%" without two digits, stays as it is.
std::string percent_decode(std::string_view input);
void append_percent_decoded(std::string& out, std::string_view input);
void append_percent_decoded(SecretString& out, std::string_view input);

}  // namespace morv
