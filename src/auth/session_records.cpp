/*
 * Maps each JSON record to its struct through a table that pairs member names with member
 * pointers, and hands that table to one shared reader. Reading and checking are separate steps: a
 * parsed Tokens may still hold numbers or texts out of bounds until validate_tokens has passed it.
 * The moves and destructors are written by hand because a plain integer, unlike the text members,
 * would keep its value in the source of a move.
 */
#include "auth/session_records.h"

#include <array>
#include <utility>

#include <sodium.h>

#include "common/crypto.h"
#include "common/json_read.h"

namespace morv {
namespace {

constexpr std::string_view kInvalidSession = "Некорректная сессия сервера.";

// Counted in bytes; a user id of exactly 200 still passes.
constexpr std::size_t kMaxUserIdLength = 200;

// Stores the compiler may not remove, also in a destructor.
void wipe(std::uint64_t& value) noexcept { sodium_memzero(&value, sizeof value); }

// Takes the other's value and leaves zero behind.
void take(std::uint64_t& target, std::uint64_t& source) noexcept {
    // The copy has to come first. With the same variable on both sides the value would end as
    // zero, so the move assignments test for self-assignment.
    target = source;
    wipe(source);
}

// The order of the rows is part of the format: the array form is read by position, so swapping two
// rows would put its values into the wrong members.
constexpr std::array<JsonField<Tokens>, 7> kTokensFields{{
    {"user_id", &Tokens::user_id},
    {"access_token", &Tokens::access_token},
    {"refresh_token", &Tokens::refresh_token},
    {"web_session", &Tokens::web_session},
    {"expires_in", &Tokens::expires_in},
    {"web_expires_in", &Tokens::web_expires_in},
    {"refresh_expires_in", &Tokens::refresh_expires_in},
}};

constexpr std::array<JsonField<WebSession>, 3> kWebSessionFields{{
    {"user_id", &WebSession::user_id},
    {"web_session", &WebSession::web_session},
    {"web_expires_in", &WebSession::web_expires_in},
}};

constexpr std::array<JsonField<Stored>, 4> kStoredFields{{
    {"origin", &Stored::origin},
    {"user_id", &Stored::user_id},
    {"refresh_token", &Stored::refresh_token},
    {"expires", &Stored::expires},
}};

bool is_user_id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_valid_user_id(std::string_view user_id) {
    if (user_id.empty() || user_id.size() > kMaxUserIdLength) return false;
    for (char c : user_id) {
        if (!is_user_id_byte(c)) return false;
    }
    // These two ids are refused by an exact, case-sensitive match: "POC-A" and "poc-ax" both pass.
    return user_id != "poc-a" && user_id != "poc-b";
}

bool in_range(std::uint64_t value, std::uint64_t low, std::uint64_t high) { return value >= low && value <= high; }

}  // namespace

// The integers are already zero from their default initializers when the body runs; take then
// fills them and clears the source.
Tokens::Tokens(Tokens&& other) noexcept
    : user_id(std::move(other.user_id)),
      access_token(std::move(other.access_token)),
      refresh_token(std::move(other.refresh_token)),
      web_session(std::move(other.web_session)) {
    take(expires_in, other.expires_in);
    take(web_expires_in, other.web_expires_in);
    take(refresh_expires_in, other.refresh_expires_in);
}

Tokens& Tokens::operator=(Tokens&& other) noexcept {
    // Without this test, assigning a record to itself would wipe its own integers through take.
    if (this != &other) {
        user_id = std::move(other.user_id);
        access_token = std::move(other.access_token);
        refresh_token = std::move(other.refresh_token);
        web_session = std::move(other.web_session);
        take(expires_in, other.expires_in);
        take(web_expires_in, other.web_expires_in);
        take(refresh_expires_in, other.refresh_expires_in);
    }
    return *this;
}

// Only the integers need work here; the text members are destroyed by their own destructors after
// this body.
Tokens::~Tokens() {
    wipe(expires_in);
    wipe(web_expires_in);
    wipe(refresh_expires_in);
}

Stored::Stored(Stored&& other) noexcept
    : origin(std::move(other.origin)),
      user_id(std::move(other.user_id)),
      refresh_token(std::move(other.refresh_token)) {
    take(expires, other.expires);
}

Stored& Stored::operator=(Stored&& other) noexcept {
    if (this != &other) {
        origin = std::move(other.origin);
        user_id = std::move(other.user_id);
        refresh_token = std::move(other.refresh_token);
        take(expires, other.expires);
    }
    return *this;
}

Stored::~Stored() { wipe(expires); }

std::optional<Tokens> parse_tokens(std::string_view json) {
    return read_json_record<Tokens>(json, kTokensFields);
}

std::optional<WebSession> parse_web_session(std::string_view json) {
    return read_json_record<WebSession>(json, kWebSessionFields);
}

std::optional<Stored> parse_stored(std::string_view json) {
    return read_json_record<Stored>(json, kStoredFields);
}

Status validate_tokens(const Tokens& tokens) {
    // Both ends of a range are allowed, so expires_in 300 passes while 0 and 301 fail. Whichever
    // check fails, the caller gets the same message and cannot tell which field was wrong.
    const bool valid = is_valid_user_id(tokens.user_id.view()) && is_token_text(tokens.access_token.view()) &&
                       is_token_text(tokens.refresh_token.view()) && is_token_text(tokens.web_session.view()) &&
                       in_range(tokens.expires_in, 1, 300) && in_range(tokens.web_expires_in, 1, 30) &&
                       in_range(tokens.refresh_expires_in, 1, 86'400);
    if (!valid) return fail(std::string(kInvalidSession));
    return success();
}

}  // namespace morv
