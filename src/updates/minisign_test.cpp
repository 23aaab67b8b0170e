/*
 * Signs random bytes with test keys and checks that the readers and verify_minisign accept the
 * intact files and refuse damaged ones. The reader tests take a file apart with decoded_text and
 * lines_of, change one part and wrap it up again with encoded, so that the outer base64 stays
 * valid and the change itself is what gets judged. The verification tests mostly alter the parsed
 * signature or the signed bytes instead.
 */
#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "common/crypto.h"
#include "updates/update_test_support.h"

namespace morv {
namespace {

using testing::MinisignKeys;
using testing::random_bytes;

// Input that cannot be decoded gives an empty string, which then has no lines and fails the
// line-count checks of the reader tests.
std::string decoded_text(const std::string& file_base64) {
    const auto bytes = base64_decode(file_base64);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string encoded(const std::string& text) {
    return base64_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// Replaces the first occurrence only, and gives the text back unchanged when `from` is not in it.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The base64 text of a key or signature line with its two algorithm bytes replaced.
std::string with_algorithm(const std::string& line, const char* algorithm) {
    auto bytes = base64_decode(line);
    // The length is checked before the two bytes are overwritten. The key id and payload behind
    // them stay as they were.
    if (!bytes || bytes->size() < 2) return line;
    (*bytes)[0] = static_cast<unsigned char>(algorithm[0]);
    (*bytes)[1] = static_cast<unsigned char>(algorithm[1]);
    return base64_encode(*bytes);
}

// A final line end adds no empty line: "a\nb\n" gives "a" and "b". A "\r" would stay in its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // For a last line without a line end, `end` is npos; the count is then far too large and
        // substr cuts it to the rest of the text.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class MinisignTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees keys or bytes altered by
    // another.
    MinisignKeys keys;
    const std::vector<std::uint8_t> bytes = random_bytes(10'000);
};

TEST_F(MinisignTest, VerifiesBothSignatureFormsOfTheTool) {
    const auto key = read_minisign_public_key(keys.pubkey_setting());
    ASSERT_TRUE(key);
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        // The tab inside the trusted comment has to come through reading unchanged, since the
        // global signature covers the comment byte for byte.
        const auto signature = read_minisign_signature(keys.sign(bytes, "timestamp:1\tversion:0.7.0", legacy));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->prehashed, !legacy);
        EXPECT_EQ(signature->key_id, key->key_id);
        EXPECT_EQ(signature->trusted_comment, "timestamp:1\tversion:0.7.0");
        EXPECT_TRUE(verify_minisign(*key, *signature, bytes));
    }
}

TEST_F(MinisignTest, RefusesChangedBytesInEitherForm) {
    const auto key = read_minisign_public_key(keys.pubkey_setting());
    ASSERT_TRUE(key);
    auto changed = bytes;
    // Flips a single bit in the middle; the other variants lack the last byte or have no bytes at
    // all.
    changed[5'000] ^= 0x01;
    auto shorter = bytes;
    shorter.pop_back();
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const auto signature = read_minisign_signature(keys.sign(bytes, "version:0.7.0", legacy));
        ASSERT_TRUE(signature);
        EXPECT_FALSE(verify_minisign(*key, *signature, changed));
        EXPECT_FALSE(verify_minisign(*key, *signature, shorter));
        // An empty span must be refused like other wrong content, not pass as having nothing to
        // check.
        EXPECT_FALSE(verify_minisign(*key, *signature, {}));
    }
}

TEST_F(MinisignTest, RefusesASignatureByAnotherKey) {
    MinisignKeys other;
    const auto key = read_minisign_public_key(keys.pubkey_setting());
    const auto signature = read_minisign_signature(other.sign(bytes, "version:0.7.0"));
    ASSERT_TRUE(key && signature);
    // Refused because the key ids differ, before any signature is computed.
    EXPECT_FALSE(verify_minisign(*key, *signature, bytes));
    // Even under a matching key id, the Ed25519 check itself refuses it.
    MinisignSignature same_id = *signature;
    same_id.key_id = key->key_id;
    EXPECT_FALSE(verify_minisign(*key, same_id, bytes));
}

TEST_F(MinisignTest, RefusesAnAlteredTrustedCommentOrForm) {
    const auto key = read_minisign_public_key(keys.pubkey_setting());
    const auto signature = read_minisign_signature(keys.sign(bytes, "timestamp:1\tversion:0.7.0"));
    ASSERT_TRUE(key && signature);
    MinisignSignature comment_changed = *signature;
    // The signature over the bytes still holds here, so it is the global signature that must catch
    // the changed version.
    comment_changed.trusted_comment = "timestamp:1\tversion:0.8.0";
    EXPECT_FALSE(verify_minisign(*key, comment_changed, bytes));
    MinisignSignature form_changed = *signature;
    // The signature was made over the digest; with the flag turned off it is checked against the
    // bytes themselves and fails.
    form_changed.prehashed = false;
    EXPECT_FALSE(verify_minisign(*key, form_changed, bytes));
}

TEST_F(MinisignTest, ReadsOnlyWellFormedPublicKeyFiles) {
    const std::string file = decoded_text(keys.pubkey_setting());
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 2u);
    struct Case {
        const char* what;
        std::string setting;
        bool readable;
    };
    // Three rows have a less obvious reason. A line break is allowed between the file's lines but
    // not within the outer base64. "ED" is a known algorithm, but only for signatures. The
    // shortened key line is still valid base64: 52 characters decode to 39 bytes, so it is refused
    // for missing the 42 bytes that a key line needs.
    const Case cases[] = {
        {"as the tool writes it", keys.pubkey_setting(), true},
        {"without the last line end", encoded(lines[0] + "\n" + lines[1]), true},
        {"with CR LF line ends", encoded(lines[0] + "\r\n" + lines[1] + "\r\n"), true},
        {"base64 with a line break", keys.pubkey_setting().substr(0, 40) + "\n" + keys.pubkey_setting().substr(40), false},
        {"not base64", "not a key", false},
        {"empty", "", false},
        {"key line only", encoded(lines[1] + "\n"), false},
        {"another comment prefix", encoded(replaced(file, "untrusted comment: ", "comment: ")), false},
        {"a third line", encoded(file + "extra\n"), false},
        {"another algorithm", encoded(lines[0] + "\n" + with_algorithm(lines[1], "ED") + "\n"), false},
        {"key line cut short", encoded(lines[0] + "\n" + lines[1].substr(0, 52) + "\n"), false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_EQ(read_minisign_public_key(test_case.setting).has_value(), test_case.readable);
    }
}

TEST_F(MinisignTest, ReadsOnlyWellFormedSignatureFiles) {
    const std::string signature = keys.sign(bytes, "version:0.7.0");
    const std::string file = decoded_text(signature);
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 4u);
    // Ends each part with a line end before encoding, so a row can leave out, add or swap whole
    // lines.
    const auto joined = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const auto& part : parts) text += part + "\n";
        return encoded(text);
    };
    struct Case {
        const char* what;
        std::string setting;
        bool readable;
    };
    // The legacy row is readable although its signature would no longer verify, because reading
    // checks the form alone. The shortened global signature is again valid base64, 44 characters
    // for 33 bytes, and fails on the required 64.
    const Case cases[] = {
        {"as the tool writes it", signature, true},
        {"legacy form", joined({lines[0], with_algorithm(lines[1], "Ed"), lines[2], lines[3]}), true},
        {"unknown form", joined({lines[0], with_algorithm(lines[1], "EX"), lines[2], lines[3]}), false},
        {"no trusted comment", joined({lines[0], lines[1]}), false},
        {"trusted comment without its prefix", joined({lines[0], lines[1], "version:0.7.0", lines[3]}), false},
        {"untrusted comment without its prefix", joined({"comment", lines[1], lines[2], lines[3]}), false},
        {"global signature cut short", joined({lines[0], lines[1], lines[2], lines[3].substr(0, 44)}), false},
        {"a fifth line", joined({lines[0], lines[1], lines[2], lines[3], "more"}), false},
        {"the file itself, not base64", file, false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_EQ(read_minisign_signature(test_case.setting).has_value(), test_case.readable);
    }
}

// The library's base64 decoder reads a byte from 0x80 up as "/": a signature line
// with 0xFF in place of a "/" would decode to the tool's own signature.
TEST_F(MinisignTest, RefusesABytePast0x7FInPlaceOfASlash) {
    // The signature depends on the bytes alone: sign others until one has a "/".
    std::vector<std::uint8_t> signed_bytes = bytes;
    std::string file;
    // Each round changes the last signed byte and so yields a different signature, until its line
    // contains a slash that can be replaced.
    for (std::uint8_t round = 0; round < 64; ++round) {
        signed_bytes.back() = round;
        file = decoded_text(keys.sign(signed_bytes, "version:0.7.0"));
        if (lines_of(file).at(1).find('/') != std::string::npos) break;
    }
    const auto lines = lines_of(file);
    // Without a slash, replaced() would return the line unchanged and the refusals below would be
    // tested on an intact file.
    ASSERT_NE(lines[1].find('/'), std::string::npos) << "no signature line with a slash";
    const auto signature = read_minisign_signature(encoded(file));
    const auto key = read_minisign_public_key(keys.pubkey_setting());
    ASSERT_TRUE(signature && key);
    // The untouched file is readable and verifies, so the refusals below are due to the one
    // replaced byte.
    ASSERT_TRUE(verify_minisign(*key, *signature, signed_bytes));

    // Both ends of the range from 0x80 to 0xFF and one value between them.
    for (const char byte : {'\x80', '\xBF', '\xFF'}) {
        // encoded() wraps the altered text in valid base64, so the decoding of the inner line is
        // what has to refuse the byte.
        const std::string changed = lines[0] + "\n" + replaced(lines[1], "/", std::string(1, byte)) + "\n" +
                                    lines[2] + "\n" + lines[3] + "\n";
        EXPECT_FALSE(read_minisign_signature(encoded(changed))) << static_cast<int>(byte);
        const std::string key_file = decoded_text(keys.pubkey_setting());
        const auto key_lines = lines_of(key_file);
        std::string key_line = key_lines[1];
        // A key line need not contain a slash, so the character in its middle is overwritten,
        // whatever it is.
        key_line[key_line.size() / 2] = byte;
        EXPECT_FALSE(read_minisign_public_key(encoded(key_lines[0] + "\n" + key_line + "\n")));
    }
}

}  // namespace
}  // namespace morv
