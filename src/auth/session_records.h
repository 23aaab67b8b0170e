// The records that pass between the program, the account service and the
// credential store, their strict readers and the check of a token answer.
//
// Tokens and Stored hold secrets: their texts are SecretString, and their
// integers are overwritten with zero when the record is destroyed or moved from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/secret.h"

namespace morv {

// The answer of "/desktop/token" and "/desktop/refresh".
struct Tokens {
    SecretString user_id;
    SecretString access_token;
    SecretString refresh_token;
    SecretString web_session;
    std::uint64_t expires_in = 0;          // seconds
    std::uint64_t web_expires_in = 0;
    std::uint64_t refresh_expires_in = 0;  // seconds

    Tokens() = default;
    Tokens(const Tokens&) = default;
    Tokens& operator=(const Tokens&) = default;
    Tokens(Tokens&& other) noexcept;
    Tokens& operator=(Tokens&& other) noexcept;
    ~Tokens();
};

// The live session: a Tokens answer that passed validate_tokens, moved in whole.
using Session = Tokens;

// The answer of "/desktop/session".
struct WebSession {
    SecretString user_id;
    SecretString web_session;
    std::uint64_t web_expires_in = 0;
};

// The session record kept in the credential store.
struct Stored {
    SecretString origin;
    SecretString user_id;
    SecretString refresh_token;
    std::uint64_t expires = 0;  // seconds since the Unix epoch

    Stored() = default;
    Stored(const Stored&) = default;
    Stored& operator=(const Stored&) = default;
    Stored(Stored&& other) noexcept;
    Stored& operator=(Stored&& other) noexcept;
    ~Stored();
};

// The readers take one JSON value: an object of the record's keys, or an array
// of its values in field order. A failure carries no text of its own.
std::optional<Tokens> parse_tokens(std::string_view json);
std::optional<WebSession> parse_web_session(std::string_view json);
std::optional<Stored> parse_stored(std::string_view json);

// The bounds a token answer must keep before it is stored or becomes the live
// session; fails with "Некорректная сессия сервера.".
Status validate_tokens(const Tokens& tokens);

}  // namespace morv
