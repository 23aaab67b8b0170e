/*
 * Drives the form parser and serialiser from tables of input and expected result, then joins the
 * two in a round trip. Every parse case runs through both the plain and the secret parser, so a
 * case added to the table covers both.
 */
#include "common/form_urlencoded.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

using Pairs = std::vector<FormPair>;

TEST(FormUrlencodedParse, SplitsDecodesAndKeepsOrder) {
    // A malformed escape stays as literal text: in "%%41" the first "%" is kept and "%41" becomes
    // "A", giving "%A". For broken UTF-8 the count of replacements matters: "%E2%82" is the start
    // of a valid character and gives one, while in "%E0%80" the second byte can never follow the
    // first, so each gives its own.
    const std::pair<std::string_view, Pairs> cases[] = {
        {"", {}},
        {"&&&", {}},
        {"a=b", {{"a", "b"}}},
        {"state=s1&code=c2", {{"state", "s1"}, {"code", "c2"}}},
        {"&a=b&&c=d&", {{"a", "b"}, {"c", "d"}}},
        {"a", {{"a", ""}}},
        {"a=", {{"a", ""}}},
        {"=b", {{"", "b"}}},
        {"=", {{"", ""}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a+b=c+d", {{"a b", "c d"}}},
        {"%2B=%26%3D", {{"+", "&="}}},
        {"a%3Db=c", {{"a=b", "c"}}},
        {"%zz=%4&%=%%41", {{"%zz", "%4"}, {"%", "%A"}}},
        {"%C3%A9=%E2%82%AC", {{"\xC3\xA9", "\xE2\x82\xAC"}}},
        {"n=%FF%C3", {{"n", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"\xFF=\xC3\xA9", {{"\xEF\xBF\xBD", "\xC3\xA9"}}},
        {"code=1&code=2", {{"code", "1"}, {"code", "2"}}},
        {"Code=x", {{"Code", "x"}}},
        {"a=%00", {{"a", std::string("\0", 1)}}},
        {"?a=b", {{"?a", "b"}}},
        // Each maximal invalid subsequence becomes one U+FFFD.
        {"t=%E2%82", {{"t", "\xEF\xBF\xBD"}}},
        {"t=%E2%82%E2%82%AC", {{"t", "\xEF\xBF\xBD\xE2\x82\xAC"}}},
        {"t=%F0%9F%98x", {{"t", "\xEF\xBF\xBDx"}}},
        {"t=%E0%80", {{"t", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"t=%C0%AF", {{"t", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"t=%ED%A0%80", {{"t", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"t=%F4%90%80%80", {{"t", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"t=%F4%8F%BF", {{"t", "\xEF\xBF\xBD"}}},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(parse_form_urlencoded(input), expected) << input;
        // The wiped form reads every text alike.
        const std::vector<SecretFormPair> secret = parse_secret_form_urlencoded(input);
        // Ends the test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(secret.size(), expected.size()) << input;
        for (std::size_t i = 0; i < secret.size(); ++i) {
            EXPECT_EQ(secret[i].first.view(), expected[i].first) << input;
            EXPECT_EQ(secret[i].second.view(), expected[i].second) << input;
        }
    }
}

TEST(FormUrlencodedSerialise, EncodesAllButTheUnreservedBytes) {
    // Invalid UTF-8 is replaced before escaping, so the byte 0xFF comes out as the three escapes
    // of U+FFFD. Two empty pairs give "=&=", which keeps them countable.
    const std::pair<Pairs, std::string_view> cases[] = {
        {{}, ""},
        {{{"a", "b"}}, "a=b"},
        {{{"", ""}, {"", ""}}, "=&="},
        {{{"a b", "c+d"}}, "a+b=c%2Bd"},
        {{{"redirect_uri", "http://127.0.0.1:50123/callback"}},
         "redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Fcallback"},
        {{{"code_challenge_method", "S256"}, {"state", "Ab-_9"}}, "code_challenge_method=S256&state=Ab-_9"},
        {{{"\xC3\xA9", "\xE2\x82\xAC"}}, "%C3%A9=%E2%82%AC"},
        {{{"bad", "\xFF"}}, "bad=%EF%BF%BD"},
        {{{"nul", std::string("\0", 1)}}, "nul=%00"},
        {{{"k", " !\"#$%&'()*+,-./0123456789:;<=>?@AZ[\\]^_`az{|}~"}},
         "k=+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40AZ%5B%5C%5D%5E_%60az%7B%7C%7D%7E"},
    };
    for (const auto& [pairs, expected] : cases) {
        EXPECT_EQ(serialise_form_urlencoded(pairs), expected);
    }
}

TEST(FormUrlencoded, ParsingUndoesSerialising) {
    // The value "%41" is written as "%2541" and must be decoded just once to come back unchanged.
    // The empty pair survives because it is written as "=", which is not an empty piece, and the
    // repeated name must keep both values in order. All texts here are valid UTF-8; others would
    // come back with replacements.
    const Pairs pairs = {
        {"client_id", "morv-desktop"},
        {"a&b=c", "d=e&f"},
        {"plus+space ", " x+y "},
        {"", ""},
        {"\xD0\xBA\xD0\xBE\xD0\xB4", "%41"},
        {"same", "1"},
        {"same", "2"},
    };
    EXPECT_EQ(parse_form_urlencoded(serialise_form_urlencoded(pairs)), pairs);
}

}  // namespace
}  // namespace morv
