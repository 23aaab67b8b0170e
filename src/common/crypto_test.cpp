/*
 * Checks the crypto functions against known vectors and hand-picked bad input. Two helpers bridge
 * the types: one views text as bytes for the encoders, the other turns a digest into hex so that a
 * failed comparison prints readably. The tests are independent of each other and of their order;
 * the random ones compare two draws, since no fixed value can be expected.
 */
#include "common/crypto.h"

#include <string>

#include <gtest/gtest.h>

namespace morv {
namespace {

// The span borrows the text's storage and must not outlive it. The uses below pass it straight
// into a call, while the string is still alive.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The high four bits come first, so the byte 0xBA gives "ba".
std::string hex(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

struct Base64Case {
    std::string bytes;
    std::string text;
};

// RFC 4648 section 10.
const Base64Case kBase64Cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                   {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                   {"foobar", "Zm9vYmFy"}};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const auto& c : kBase64Cases) {
        EXPECT_EQ(base64_encode(bytes_of(c.bytes)), c.text);
        const auto decoded = base64_decode(c.text);
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
}

TEST(Base64, DecodeRefusesAnythingButStrictPaddedText) {
    // "Zh==" has the right shape but is not canonical: "h" is 33, binary 100001, and its low four
    // bits fall outside the single decoded byte. Only "Zg==", where those bits are zero, may stand
    // for "f". "Zm9-" and "Zm9_" use letters of the URL alphabet.
    for (std::string_view text : {"Zg", "Zg=", "Zg===", "Zm9v=", "Zm9v\n", " Zm9v", "Zm9-", "Zm9_", "Zh==", "Z===",
                                  "Zm9vYmFy!", "=Zm9"}) {
        EXPECT_FALSE(base64_decode(text)) << text;
    }
}

// Every byte from 0x80 up, in each place a letter or the padding can take: the
// four places of a full group, the letters before one or two "=", and the "="
// themselves.
TEST(Base64, DecodeRefusesEveryByteFrom0x80Up) {
    struct Place {
        std::string_view text;
        std::size_t at;
    };
    const Place places[] = {{"Zm9vYmFy", 0}, {"Zm9vYmFy", 1}, {"Zm9vYmFy", 2}, {"Zm9vYmFy", 7},
                            {"Zm9vYg==", 5}, {"Zm9vYg==", 6}, {"Zm9vYg==", 7}, {"Zm9vYmE=", 6},
                            {"Zm9vYmE=", 7}, {"+/8=", 1}};
    // Each text must decode before it is altered; otherwise a refusal below would say nothing
    // about the altered byte.
    for (const auto& place : places) ASSERT_TRUE(base64_decode(place.text)) << place.text;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        for (const auto& place : places) {
            std::string text(place.text);
            text[place.at] = static_cast<char>(byte);
            EXPECT_FALSE(base64_decode(text)) << place.text << " at " << place.at << " byte " << byte;
            // The same byte after a complete text must be refused too, not ignored as trailing
            // data.
            EXPECT_FALSE(base64_decode(std::string(place.text) + static_cast<char>(byte))) << byte;
        }
    }
}

TEST(Base64, UrlAlphabetWithoutPadding) {
    // These bits split into 62, 63 and 60, so the first two characters are exactly those in which
    // the alphabets differ: "+/" against "-_".
    const unsigned char bytes[] = {0xFB, 0xFF};
    EXPECT_EQ(base64_encode(bytes), "+/8=");
    EXPECT_EQ(base64url_encode(bytes), "-_8");
    EXPECT_EQ(base64url_encode(bytes_of("f")), "Zg");
}

TEST(RandomToken, Is43TokenCharactersAndFresh) {
    const SecretString first = random_token();
    const SecretString second = random_token();
    // 32 bytes are 256 bits; at six bits a character that takes 42 full characters and a 43rd for
    // the remaining four bits.
    EXPECT_EQ(first.size(), 43u);
    EXPECT_TRUE(is_token_text(first.view()));
    EXPECT_TRUE(is_token_text(second.view()));
    EXPECT_NE(first.view(), second.view());
}

TEST(OsRandomBytes, FillsTheBuffer) {
    // Both buffers start as zeros, so a call that wrote nothing would leave them equal and fail
    // the test.
    std::array<unsigned char, 32> a{};
    std::array<unsigned char, 32> b{};
    os_random_bytes(a);
    os_random_bytes(b);
    EXPECT_NE(a, b);
}

TEST(PkceChallenge, MatchesTheS256Example) {
    // RFC 7636 appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(ConstantTimeEqual, ComparesWholeByteStrings) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // The explicit length 3 keeps the zero byte and what follows it in the view; built from the
    // bare literal, both views would end after "a" and compare equal.
    const Case cases[] = {
        {"", "", true},
        {"a", "a", true},
        {"state-value", "state-value", true},
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3), true},
        {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
        {"abc", "xbc", false},
        {"abc", "abx", false},
        {"abc", "abcd", false},
        {"", "a", false},
        {"\x80", "\x00", false},
    };
    for (const auto& c : cases) EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(IsTokenText, Exactly43UnpaddedBase64UrlCharacters) {
    const std::string base(43, 'A');
    EXPECT_TRUE(is_token_text(base));
    EXPECT_TRUE(is_token_text("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9"));
    EXPECT_FALSE(is_token_text(""));
    EXPECT_FALSE(is_token_text(std::string(42, 'A')));
    EXPECT_FALSE(is_token_text(std::string(44, 'A')));
    // The bad character replaces one in the middle, so the length stays 43 and only the character
    // check can refuse the token. The zero byte shows that the text is not read as a C string.
    for (char bad : {'+', '/', '=', ' ', '.', '\0', '\x80', '\xFF'}) {
        std::string token = base;
        token[20] = bad;
        EXPECT_FALSE(is_token_text(token)) << static_cast<int>(bad);
    }
}

}  // namespace
}  // namespace morv
