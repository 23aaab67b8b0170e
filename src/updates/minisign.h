// minisign public keys and signatures, and their verification with Ed25519 on
// libsodium. Both come as the base64 text of the file that the minisign tool
// writes: a public-key file (an untrusted comment line and the key line) or a
// signature file (an untrusted comment line, the signature line, a trusted
// comment line and the global signature line).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morv {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    // "ED": the signature is over the BLAKE2b-512 digest of the bytes;
    // "Ed" (the legacy form): over the bytes themselves.
    bool prehashed = true;
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without its "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};  // over `signature` followed by `trusted_comment`
};

// None unless the text is strict base64 of a well-formed file of that kind.
std::optional<MinisignPublicKey> read_minisign_public_key(std::string_view file_base64);
std::optional<MinisignSignature> read_minisign_signature(std::string_view file_base64);

// True only when the signature is by this key (same key id), verifies over the
// bytes, and its global signature verifies over the signature and the trusted
// comment. The bytes are read in place, once.
bool verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::span<const std::uint8_t> bytes);

}  // namespace morv
