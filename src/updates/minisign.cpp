/*
 * Reads minisign key and signature files from their base64 text and verifies signatures with
 * libsodium. Both readers take the same path: decode the whole file, insist on an exact number of
 * lines, check the comment prefixes, then decode the binary line with read_keyed_line; a failure
 * at any step gives no value. They check form only. Whether a signature or its trusted comment is
 * genuine is settled by verify_minisign alone.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "common/crypto.h"
#include "common/text_lines.h"
#include "common/unrecoverable.h"

namespace morv {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Case matters in these two bytes: "Ed" marks a key or a legacy signature, "ED" a prehashed
// signature.
constexpr std::string_view kKeyAlgorithm = "Ed";
constexpr std::string_view kLegacyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";

void ensure_sodium() {
    // The static local makes the initialisation run once, even with several threads calling.
    // sodium_init gives 1 when the library was ready already, so only a negative value is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready) unrecoverable("libsodium cannot be initialised");
}

// The file's lines without their line ends ("\n", or "\r\n"); none unless there
// are exactly `count` of them. A last line end is optional.
std::optional<std::vector<std::string_view>> file_lines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> lines = split_lines(text);
    if (lines.size() != count) return std::nullopt;
    return lines;
}

// A key or signature line: algorithm (2 bytes), key id (8 bytes), then the payload.
template <std::size_t PayloadSize>
struct KeyedLine {
    std::string algorithm;
    MinisignKeyId key_id{};
    std::array<std::uint8_t, PayloadSize> payload{};
};

template <std::size_t PayloadSize>
std::optional<KeyedLine<PayloadSize>> read_keyed_line(std::string_view line) {
    const auto bytes = base64_decode(line);
    // The exact size is what makes the fixed-offset copies below stay in range: 42 bytes for a key
    // (2 + 8 + 32), 74 for a signature (2 + 8 + 64).
    if (!bytes || bytes->size() != 2 + 8 + PayloadSize) return std::nullopt;
    KeyedLine<PayloadSize> keyed;
    keyed.algorithm.assign(bytes->begin(), bytes->begin() + 2);
    std::copy_n(bytes->begin() + 2, 8, keyed.key_id.begin());
    std::copy_n(bytes->begin() + 10, PayloadSize, keyed.payload.begin());
    return keyed;
}

bool verify_ed25519(std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> message,
                    const std::array<std::uint8_t, 32>& key) {
    // libsodium returns 0 for a valid signature and -1 otherwise.
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

}  // namespace

std::optional<MinisignPublicKey> read_minisign_public_key(std::string_view file_base64) {
    const auto file = base64_decode(file_base64);
    if (!file) return std::nullopt;
    // `text` and the lines are views into `file`, which must outlive them; what is returned has
    // been copied out.
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const auto lines = file_lines(text, 2);
    if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return std::nullopt;
    const auto keyed = read_keyed_line<32>((*lines)[1]);
    if (!keyed || keyed->algorithm != kKeyAlgorithm) return std::nullopt;
    return MinisignPublicKey{keyed->key_id, keyed->payload};
}

std::optional<MinisignSignature> read_minisign_signature(std::string_view file_base64) {
    const auto file = base64_decode(file_base64);
    if (!file) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const auto lines = file_lines(text, 4);
    // The line count is tested first, so the indexing is in range.
    if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) || !(*lines)[2].starts_with(kTrustedPrefix)) {
        return std::nullopt;
    }
    const auto keyed = read_keyed_line<64>((*lines)[1]);
    if (!keyed || (keyed->algorithm != kPrehashedAlgorithm && keyed->algorithm != kLegacyAlgorithm)) {
        return std::nullopt;
    }
    const auto global = base64_decode((*lines)[3]);
    // The global signature line has no algorithm or key id in front, just the 64 bytes.
    if (!global || global->size() != 64) return std::nullopt;
    MinisignSignature signature;
    signature.prehashed = keyed->algorithm == kPrehashedAlgorithm;
    signature.key_id = keyed->key_id;
    signature.signature = keyed->payload;
    signature.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
    std::copy_n(global->begin(), 64, signature.global_signature.begin());
    return signature;
}

bool verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::span<const std::uint8_t> bytes) {
    ensure_sodium();
    // The key id is only a label that anyone can copy. Equal ids let the check go on; they prove
    // nothing.
    if (key.key_id != signature.key_id) return false;
    bool signed_bytes = false;
    if (signature.prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        // The null key of length 0 selects the unkeyed hash, and the full 64-byte digest takes the
        // place of the message.
        crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
        signed_bytes = verify_ed25519(signature.signature, digest, key.key);
    } else {
        signed_bytes = verify_ed25519(signature.signature, bytes, key.key);
    }
    if (!signed_bytes) return false;
    // Ties the comment to this very signature. For "version:0.7.0" the message is 64 + 13 = 77
    // bytes. The order, signature first, is part of the format.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    return verify_ed25519(signature.global_signature, global_message, key.key);
}

}  // namespace morv
