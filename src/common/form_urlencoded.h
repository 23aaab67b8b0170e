// The application/x-www-form-urlencoded format of the URL Standard.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/secret.h"

namespace morv {

using FormPair = std::pair<std::string, std::string>;
using SecretFormPair = std::pair<SecretString, SecretString>;

// Splits `input` at "&", skips empty pieces, splits each piece at its first "=",
// reads "+" as a space and decodes percent escapes. Names and values are UTF-8,
// with invalid sequences replaced by U+FFFD. The pairs keep their order.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);
// The same, decoded in wiped storage only: for a query that carries a secret.
std::vector<SecretFormPair> parse_secret_form_urlencoded(std::string_view input);

// Writes the pairs as "name=value" joined by "&". ASCII letters, digits and
// "*-._" stay as they are, a space becomes "+", every other byte "%XX".
std::string serialise_form_urlencoded(const std::vector<FormPair>& pairs);

}  // namespace morv
