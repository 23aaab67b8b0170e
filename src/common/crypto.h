// Hashing, base64, the operating system's random source and token checks, on libsodium.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"

namespace morv {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest sha256(std::span<const unsigned char> bytes);
Sha256Digest sha256(std::string_view text);

// RFC 4648 section 4, with "=" padding.
std::string base64_encode(std::span<const unsigned char> bytes);
// Strict: the standard alphabet with its padding and nothing else, no white space.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);
// RFC 4648 section 5 without the trailing "=".
std::string base64url_encode(std::span<const unsigned char> bytes);

// Fills `out` from the operating system's cryptographic random source.
void os_random_bytes(std::span<unsigned char> out);

// 32 random bytes, base64url without padding: 43 characters.
SecretString random_token();

// The S256 challenge of a PKCE verifier: base64url, no padding, of SHA-256 of its bytes.
std::string pkce_challenge(std::string_view verifier);

// False at once when the lengths differ; otherwise compares every byte pair
// without an early exit.
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

// Exactly 43 bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_token_text(std::string_view text) noexcept;

}  // namespace morv
