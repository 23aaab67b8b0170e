/*
 * Wraps libsodium's hashing, base64 and random bytes, and builds tokens and their challenges from
 * them. Public functions that use the library run ensure_sodium() first, directly or through
 * another function here; the token check and the comparison do without it. A token is 32 random
 * bytes written as 43 characters of unpadded URL-safe base64, the length and alphabet that
 * is_token_text() accepts.
 */
#include "common/crypto.h"

#include <sodium.h>

#include "common/unrecoverable.h"

namespace morv {
namespace {

void ensure_sodium() {
    // A local static is initialised once even when threads race here. sodium_init() returns 1 when
    // the library was already set up, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready) unrecoverable("libsodium cannot be initialised");
}

std::string encode(std::span<const unsigned char> bytes, int variant) {
    // The library's length includes a terminating zero: 32 bytes without padding need 44, and 43
    // remain after the pop.
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.pop_back();  // the terminating zero
    return text;
}

// Passes the value through an empty assembler statement, so the compiler can
// neither see what it is nor skip the work that produced it.
inline void optimisation_barrier(unsigned char& value) noexcept { __asm__ __volatile__("" : "+r"(value)); }

bool is_token_byte(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The standard alphabet and its padding. The library's decoder reads some bytes
// outside it (those from 0x80 up) as letters of the alphabet.
bool is_base64_text(std::string_view text) noexcept {
    for (const char c : text) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/' || c == '=';
        if (!alphabet) return false;
    }
    return true;
}

constexpr std::size_t kTokenBytes = 32;
// 32 bytes are 256 bits; at 6 bits a character that takes 42 full characters and one more for the
// last 4 bits. Change it together with kTokenBytes.
constexpr std::size_t kTokenLength = 43;

}  // namespace

Sha256Digest sha256(std::span<const unsigned char> bytes) {
    ensure_sodium();
    Sha256Digest digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return digest;
}

Sha256Digest sha256(std::string_view text) {
    return sha256(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::string base64_encode(std::span<const unsigned char> bytes) {
    ensure_sodium();
    return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    ensure_sodium();
    // Checks only the characters; misplaced or missing padding is left for the decoder to refuse.
    if (!is_base64_text(text)) return std::nullopt;
    // An upper bound, cut to the real length below: 8 characters reserve 9 bytes and decode to at
    // most 6. Empty text gives an empty vector, not a refusal.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // Without an end pointer, libsodium refuses input that it does not consume whole.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

std::string base64url_encode(std::span<const unsigned char> bytes) {
    ensure_sodium();
    return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

void os_random_bytes(std::span<unsigned char> out) {
    ensure_sodium();
    randombytes_buf(out.data(), out.size());
}

SecretString random_token() {
    // The raw bytes and the text stay in the secret types throughout; going through encode() would
    // put the token in a plain std::string.
    SecretBytes bytes(kTokenBytes);
    os_random_bytes(std::span(bytes.data(), bytes.size()));
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    SecretString token;
    token.resize(sodium_base64_ENCODED_LEN(kTokenBytes, variant));
    sodium_bin2base64(token.data(), token.size(), bytes.data(), bytes.size(), variant);
    // Drops the terminating zero that the encoder wrote as the 44th character.
    token.resize(kTokenLength);
    return token;
}

// Hashes the verifier's characters as they stand, without decoding them first.
std::string pkce_challenge(std::string_view verifier) { return base64url_encode(sha256(verifier)); }

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    // Texts of different length return at once, so the time taken can reveal the length but not
    // where the contents differ.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char pair = static_cast<unsigned char>(a[i] ^ b[i]);
        optimisation_barrier(pair);
        // Differences pile up without an early exit: 'A' against 'B' gives 3, and no later equal
        // pair can clear those bits.
        difference = static_cast<unsigned char>(difference | pair);
    }
    optimisation_barrier(difference);
    return difference == 0;
}

bool is_token_text(std::string_view text) noexcept {
    if (text.size() != kTokenLength) return false;
    for (char c : text) {
        if (!is_token_byte(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace morv
