/*
 * Checks decoding on whole and broken escapes, then each encode set on one shared input, and last
 * that the two directions undo each other.
 */
#include "common/percent_encoding.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"%41%62", "Ab"},
        {"%4a%4A", "JJ"},
        {"%", "%"},
        {"%4", "%4"},
        {"a%", "a%"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%2541", "%41"},
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"+", "+"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(percent_decode(input), expected) << input;
    }
    // The expected string is given its length because it starts with a zero byte, which would
    // otherwise end it.
    EXPECT_EQ(percent_decode("%00%ff"), std::string("\0\xFF", 2));
}

TEST(PercentEncode, EachSetAddsItsBytesToTheOneItExtends) {
    struct Case {
        PercentEncodeSet set;
        std::string_view expected;
    };
    // Holds the last C0 control, the printable ASCII marks, 0x7F and a two-byte UTF-8 character,
    // so both edges of the control set are covered. Letters and digits are left out.
    constexpr std::string_view input = "\x1F !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7F\xC3\xA9";
    const Case cases[] = {
        {PercentEncodeSet::c0_control, "%1F !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~%7F%C3%A9"},
        {PercentEncodeSet::fragment, "%1F%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~%7F%C3%A9"},
        {PercentEncodeSet::query, "%1F%20!%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%C3%A9"},
        {PercentEncodeSet::special_query, "%1F%20!%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%C3%A9"},
        {PercentEncodeSet::path, "%1F%20!%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~%7F%C3%A9"},
        {PercentEncodeSet::userinfo,
         "%1F%20!%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%7F%C3%A9"},
        {PercentEncodeSet::component,
         "%1F%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%7F%C3%A9"},
        {PercentEncodeSet::form_urlencoded,
         "%1F%20%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D%7E%7F%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(input, c.set), c.expected) << static_cast<int>(c.set);
    }
}

TEST(PercentEncode, DecodingUndoesEncodingForEveryByte) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) {
        all_bytes.push_back(static_cast<char>(b));
    }
    // The round trip needs a set that encodes "%" itself, as component does. With path, the bytes
    // "%41" would pass unchanged and come back as "A".
    EXPECT_EQ(percent_decode(percent_encode(all_bytes, PercentEncodeSet::component)), all_bytes);
}

}  // namespace
}  // namespace morv
