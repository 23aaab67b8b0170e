/*
 * Feeds hand-written JSON texts to the record and value readers and checks what they accept,
 * refuse and leave in memory. Most record tests start from one valid answer, built as an object or
 * an array, and change a single spot in it, so a refusal can be put down to that change. The same
 * malformed texts often go through both read_json_value and is_json_value, because the two must
 * give the same verdict. Later tests cover nesting limits, truncation and random edits, with the
 * JSON library's own parser as the reference.
 */
#include "common/json_read.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "released_memory.h"

namespace morv {
namespace {

// The record most tests read. Its layout has no effect on reading: names and order come from the
// field table below.
struct Tokens {
    SecretString user_id;
    SecretString access_token;
    SecretString refresh_token;
    SecretString web_session;
    std::uint64_t expires_in = 0;
    std::uint64_t web_expires_in = 0;
    std::uint64_t refresh_expires_in = 0;
};

// The order of these rows is the element order of the array form, so moving one changes which
// arrays are accepted. The member's type picks the JsonField constructor: a SecretString member
// sets text, a std::uint64_t member sets integer, and the other pointer stays null.
constexpr JsonField<Tokens> kTokensFields[] = {
    {"user_id", &Tokens::user_id},
    {"access_token", &Tokens::access_token},
    {"refresh_token", &Tokens::refresh_token},
    {"web_session", &Tokens::web_session},
    {"expires_in", &Tokens::expires_in},
    {"web_expires_in", &Tokens::web_expires_in},
    {"refresh_expires_in", &Tokens::refresh_expires_in},
};

std::optional<Tokens> parse_tokens(std::string_view body) { return read_json_record<Tokens>(body, kTokensFields); }

// Each of these three values repeats a letter of its own, so a value stored in the wrong field
// shows up, and the memory test can search for each one separately.
const std::string kAccess = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const std::string kRefresh = "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR";
const std::string kWeb = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";

// A token answer whose `expires_in` member is written as given, with `extra`
// members (each with its leading comma) at the end.
std::string tokens_body(std::string_view expires_in = "60", std::string_view extra = "") {
    // expires_in goes in without quotes or checks, so a caller can pass a number, a quoted string
    // or a malformed token alike. With the defaults the result holds the values that
    // expect_canonical looks for.
    return std::string(R"({"user_id":"user-1","access_token":")") + kAccess + R"(","refresh_token":")" + kRefresh +
           R"(","web_session":")" + kWeb + R"(","expires_in":)" + std::string(expires_in) +
           R"(,"web_expires_in":30,"refresh_expires_in":86400)" + std::string(extra) + "}";
}

// The same values as tokens_body() gives by default, in the order of kTokensFields. It is built
// from the constants above, which are initialized first because they are defined earlier in this
// file.
const std::string kArrayBody =
    "[\"user-1\",\"" + kAccess + "\",\"" + kRefresh + "\",\"" + kWeb + "\",60,30,86400]";

// The ASSERT leaves only this helper when the record is missing, which keeps the lines below from
// reading an empty optional; the calling test goes on.
void expect_canonical(const std::optional<Tokens>& tokens) {
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->user_id.view(), "user-1");
    EXPECT_EQ(tokens->access_token.view(), kAccess);
    EXPECT_EQ(tokens->refresh_token.view(), kRefresh);
    EXPECT_EQ(tokens->web_session.view(), kWeb);
    EXPECT_EQ(tokens->expires_in, 60u);
    EXPECT_EQ(tokens->web_expires_in, 30u);
    EXPECT_EQ(tokens->refresh_expires_in, 86400u);
}

TEST(JsonRecord, ReadsTheCanonicalForms) {
    expect_canonical(parse_tokens(tokens_body()));
    expect_canonical(parse_tokens(kArrayBody));
}

TEST(JsonRecord, AcceptsWhatTheRulesAllow) {
    const std::string reordered = std::string(R"({"refresh_expires_in":86400,"web_expires_in":30,"expires_in":60,)") +
                                  R"("web_session":")" + kWeb + R"(","refresh_token":")" + kRefresh +
                                  R"(","access_token":")" + kAccess + R"(","user_id":"user-1"})";
    std::string spaced = tokens_body();
    for (std::string_view token : {":", ","}) {
        // Each separator grows from one character to five. The colon after "user_id" at index 10
        // becomes a space at 10, a tab at 11, the colon at 12, a carriage return at 13 and a line
        // feed at 14. The search resumes at 14, past the colon just written; resuming earlier
        // would find it again forever. No string value here holds a colon or comma, so only
        // separators are touched.
        for (std::size_t at = spaced.find(token); at != std::string::npos; at = spaced.find(token, at + 4)) {
            spaced.replace(at, 1, std::string(" \t") + std::string(token) + "\r\n");
        }
    }
    // Every text must give the same record. Among the skipped numbers, 1e-400 is too small for a
    // double but not beyond its range, and the 30-digit integer fits a double with rounding. The
    // "access_token" inside "nested" belongs to an inner object, so it neither repeats nor fills
    // the record's field.
    const std::string accepted[] = {
        reordered,
        tokens_body() + "\n",
        " \t\r\n" + tokens_body() + " \t\r\n",
        spaced,
        " \n" + kArrayBody + "\n",
        "[ \"user-1\" , \"" + kAccess + "\" ,\"" + kRefresh + "\",\"" + kWeb + "\" , 60 ,30,86400 ]",
        // Other members of every well-formed kind are skipped.
        tokens_body("60", R"(,"token_type":"Bearer","scope":"cabinet")"),
        tokens_body("60", R"(,"n":null,"t":true,"f":false,"i":-5,"x":1.5e-3,"big":1e308,"tiny":1e-400,"huge":-123456789012345678901234567890)"),
        tokens_body("60", R"(,"nested":{"a":[1,{"b":[]}],"a":{},"access_token":5},"list":[[],{},"",0])"),
        tokens_body("60", R"(,"repeated_unknown":1,"repeated_unknown":2)"),
        tokens_body("60", R"(,"Access_Token":"other case is another key")"),
        // Keys are compared after unescaping.
        std::string(R"({"\u0075ser_id":"user-1","access_token":")") + kAccess + R"(","refresh_token":")" + kRefresh +
            R"(","web_session":")" + kWeb + R"(","expires_in":60,"web_expires_in":30,"refresh_expires_in":86400})",
    };
    for (const auto& body : accepted) {
        // Failures are reported from lines inside expect_canonical, so the trace is what tells
        // which text was being read.
        SCOPED_TRACE(body);
        expect_canonical(parse_tokens(body));
    }
}

TEST(JsonRecord, RefusesWhatTheRulesForbid) {
    const std::string body = tokens_body();
    // Cuts from the comma before the last member and closes the object again, so the text stays
    // well-formed and only the missing field can cause the refusal.
    const std::string without_last = body.substr(0, body.find(R"(,"refresh_expires_in")")) + "}";
    // The first six of the seven elements, left open so that the entries below can close it too
    // early or add one too many.
    const std::string array_prefix = "[\"user-1\",\"" + kAccess + "\",\"" + kRefresh + "\",\"" + kWeb + "\",60,30";
    // Each replace works on a temporary copy, so body stays valid for the next entry. The lengths
    // 12, 8 and 6 cover access_token, "user-1" with its quotes, and user-1 without them; find
    // stops at the first match, which for access_token is the key. Among the integers,
    // 18446744073709551616 is 2^64, one more than the largest value that fits.
    const std::string refused[] = {
        // Repeated field key, missing field, case of a field key.
        tokens_body("60", ",\"access_token\":\"" + kAccess + "\""),
        tokens_body("60", R"(,"expires_in":60)"),
        without_last,
        std::string(body).replace(body.find("access_token"), 12, "Access_token"),
        // Integer fields: only plain unsigned numbers that fit in 64 bits.
        tokens_body("60.0"),
        tokens_body("6e1"),
        tokens_body("6E1"),
        tokens_body("-1"),
        tokens_body("-0"),
        tokens_body("18446744073709551616"),
        tokens_body("1" + std::string(400, '0')),
        tokens_body("\"60\""),
        tokens_body("null"),
        tokens_body("true"),
        tokens_body("[60]"),
        tokens_body("{}"),
        tokens_body("060"),
        tokens_body("+60"),
        // Text fields: only strings.
        std::string(body).replace(body.find("\"user-1\""), 8, "7"),
        std::string(body).replace(body.find("\"user-1\""), 8, "null"),
        std::string(body).replace(body.find("\"user-1\""), 8, "[\"user-1\"]"),
        // Only white space after the value.
        body + "x",
        body + "\n}",
        body + body,
        body + "\n\n0",
        // White space is space, tab, LF and CR only; no byte-order mark.
        "\xEF\xBB\xBF" + body,
        " \xEF\xBB\xBF" + body,
        "\f" + body,
        "\v" + body,
        body + "\xC2\xA0",
        std::string(body).replace(body.find(':'), 1, "\xC2\xA0:"),
        // Other members must be well-formed.
        tokens_body("60", R"(,"scope":[1,})"),
        tokens_body("60", R"(,"scope":tru)"),
        tokens_body("60", R"(,"scope":'x')"),
        tokens_body("60", R"(,"scope":01)"),
        tokens_body("60", R"(,"scope":"\x")"),
        tokens_body("60", R"(,"scope":NaN)"),
        tokens_body("60", ",\"scope\":\"\xFF\""),
        tokens_body("60", R"(,"scope":1,)"),
        tokens_body("60", R"(,/*comment*/"scope":1)"),
        // Strings must be valid UTF-8 and escapes well-formed.
        std::string(body).replace(body.find("user-1"), 6, "\xC3\x28"),
        std::string(body).replace(body.find("user-1"), 6, "\xC0\xAF"),
        std::string(body).replace(body.find("user-1"), 6, "\xED\xA0\x80"),
        std::string(body).replace(body.find("user-1"), 6, "\\ud800"),
        std::string(body).replace(body.find("user-1"), 6, "\\udc00x"),
        std::string(body).replace(body.find("user-1"), 6, "tab\there"),
        std::string(body).replace(body.find("user-1"), 6, std::string("a\0b", 3)),
        // The array form: exactly seven elements, in field order, of the fields' types.
        array_prefix + "]",
        array_prefix + ",86400,1]",
        "[\"" + kAccess + "\",\"user-1\",\"" + kRefresh + "\",\"" + kWeb + "\",60,30,86400]x",
        "[\"user-1\",\"" + kAccess + "\",\"" + kRefresh + "\",\"" + kWeb + "\",\"60\",30,86400]",
        "[\"user-1\",\"" + kAccess + "\",\"" + kRefresh + "\",60,\"" + kWeb + "\",30,86400]",
        "[]",
        // Not a record at all.
        "",
        " \n",
        "null",
        "\"user-1\"",
        "60",
        "{}",
    };
    for (const auto& text : refused) EXPECT_FALSE(parse_tokens(text)) << text;
}

TEST(JsonRecord, RefusesEveryTruncation) {
    for (const std::string& body : {tokens_body(), kArrayBody}) {
        // Stops one short of the full length, since the whole text is valid. Both bodies end in
        // their closing bracket, so every shorter prefix is incomplete, down to the empty one.
        for (std::size_t length = 0; length < body.size(); ++length) {
            // The view ends early but the rest of the text still follows it in memory, so a reader
            // that ran past the view's end would find a valid record and fail here.
            EXPECT_FALSE(parse_tokens(std::string_view(body).substr(0, length))) << length;
        }
    }
}

TEST(JsonRecord, IntegersCoverTheWhole64BitRange) {
    // This is 2^64 - 1. A detour through a double would round it up to 2^64, so the exact
    // comparison below also shows that no digit is lost.
    auto tokens = parse_tokens(tokens_body("18446744073709551615"));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->expires_in, 18446744073709551615u);
    tokens = parse_tokens(tokens_body("0"));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->expires_in, 0u);
}

TEST(JsonRecord, TextsAreDecoded) {
    const std::string body = tokens_body();
    // Each pair is the text as written between the quotes, then the bytes it must decode to. The
    // surrogate pair d83d de00 combines as 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, which is F0
    // 9F 98 80 in UTF-8. The last expected value needs an explicit length, as a plain literal
    // would end at its zero byte.
    const std::string decoded[][2] = {
        {"", ""},
        {R"(A\u0042\n\"\\\/\t)", "AB\n\"\\/\t"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
        {R"(\u0000)", std::string("\0", 1)},
    };
    for (const auto& [written, text] : decoded) {
        const auto tokens = parse_tokens(std::string(body).replace(body.find("user-1"), 6, written));
        ASSERT_TRUE(tokens) << written;
        EXPECT_EQ(tokens->user_id.view(), text);
    }
}

// A zero byte is no end of the text: it is refused wherever it stands outside a
// string, and inside one unless escaped.
TEST(JsonReaders, RefuseAZeroByte) {
    // Built by count, because a string made from the literal "\0" would be empty and the tests
    // below would then add nothing.
    const std::string nul(1, '\0');
    const std::string body = tokens_body();
    const std::string refused[] = {
        body + nul,
        body + nul + "garbage {{{",
        nul + body,
        body + " " + nul,
        body + "\n" + nul + "\n",
        std::string(body).replace(body.find("user-1"), 6, "user" + nul + "1"),
        std::string(body).insert(body.find(':'), nul),
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(parse_tokens(text)) << text;
        EXPECT_FALSE(read_json_value(text)) << text;
        EXPECT_FALSE(is_json_value(text)) << text;
    }
    // Short values with the zero byte directly behind them, where a reader that took it as the end
    // of the text would accept them.
    for (std::string_view value : {"{}", "0", "\"x\""}) {
        const std::string text = std::string(value) + nul;
        EXPECT_FALSE(read_json_value(text)) << value;
        EXPECT_FALSE(is_json_value(text)) << value;
    }
    // The escaped form is plain ASCII in the text, so it is allowed even though it stands for the
    // same character.
    EXPECT_TRUE(is_json_value("\"\\u0000\""));
}

// Neither a record nor a refused text leaves a byte of its strings in a heap
// block given back: every string is decoded into wiped storage only.
TEST(JsonReaders, LeaveNoCopyOfTheTextInReleasedMemory) {
    // The extra member makes a skipped string carry a secret too, so the test covers strings that
    // never reach a record.
    const std::string body = tokens_body("60", R"(,"scope":")" + kWeb + R"(x")");
    // The repeated key comes last, so the refusal happens after every token has already been read.
    const std::string refused = tokens_body("60", R"(,"user_id":"again")");
    const std::string escaped = std::string(body).replace(body.find(kAccess), 1, "\\u0041");
    for (const std::string* text : {&body, &refused, &escaped}) {
        // The three source texts are ordinary strings that hold the secrets. They are created
        // before the watch and outlive it, so their own blocks are not released while it is
        // counting.
        testing::ReleasedMemoryWatch watch{kAccess, kRefresh, kWeb};
        {
            // The inner scope destroys the record before the counts are read, so the storage of
            // its fields is checked as well.
            const auto tokens = parse_tokens(*text);
            EXPECT_EQ(tokens.has_value(), text != &refused);
        }
        // A repeated key is refused only for a record's fields; as a plain JSON value the text is
        // still well-formed.
        EXPECT_TRUE(is_json_value(*text));
        // Without any released block the next check would pass without having looked at anything.
        EXPECT_GT(watch.blocks_released(), 0);
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << *text;
    }
}

// A reader limit: numbers beyond the range of a double are refused, even in
// skipped members.
TEST(JsonRecord, RefusesNumbersBeyondTheRangeOfADouble) {
    // The largest double is about 1.8e308. The next line goes past it with a plain integer of 401
    // digits, so the limit does not depend on an exponent.
    EXPECT_FALSE(parse_tokens(tokens_body("60", R"(,"big":1e400)")));
    EXPECT_FALSE(parse_tokens(tokens_body("60", R"(,"big":-1)" + std::string(400, '0'))));
    EXPECT_FALSE(read_json_value("1e400"));
    EXPECT_FALSE(is_json_value("1e400"));
}

// Gives depth opening brackets and as many closing ones: 2 gives [[]].
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonRecord, LimitsTheNestingOfSkippedMembers) {
    // The record's own object is the first level.
    EXPECT_TRUE(parse_tokens(tokens_body("60", ",\"deep\":" + nested_arrays(kJsonMaxDepth - 1))));
    // 64 arrays inside the record's object make 65 levels, one too many. The two far deeper texts,
    // the second never closed, must be refused as well rather than exhaust the stack.
    EXPECT_FALSE(parse_tokens(tokens_body("60", ",\"deep\":" + nested_arrays(kJsonMaxDepth))));
    EXPECT_FALSE(parse_tokens(tokens_body("60", ",\"deep\":" + nested_arrays(100000))));
    EXPECT_FALSE(parse_tokens(tokens_body("60", ",\"deep\":" + std::string(100000, '['))));
}

// A second record type, with one field of each kind, to show that the reader depends only on the
// table it is given.
struct Pair {
    SecretString name;
    std::uint64_t count = 0;
};

constexpr JsonField<Pair> kPairFields[] = {{"name", &Pair::name}, {"count", &Pair::count}};

TEST(JsonRecord, AnyRecordIsDeclaredByItsFields) {
    const auto pair = read_json_record<Pair>(R"({"count":2,"name":"two"})", kPairFields);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->name.view(), "two");
    EXPECT_EQ(pair->count, 2u);
    EXPECT_TRUE(read_json_record<Pair>(R"(["two",2])", kPairFields));
    // The array form has no keys to match, so a wrong order is noticed here by type: a number
    // stands where the text field belongs.
    EXPECT_FALSE(read_json_record<Pair>(R"([2,"two"])", kPairFields));
    EXPECT_FALSE(read_json_record<Pair>(R"({"name":"two"})", kPairFields));
}

TEST(JsonValue, ReadsOneValueOfAnyKind) {
    struct Case {
        std::string_view text;
        nlohmann::json value;
    };
    // The nested braces with a string first become an object, so the fifth value is an array of 1
    // and {"a":[]}.
    const Case cases[] = {
        {"null", nullptr},
        {" true\n", true},
        {"-1.5e2\r\n", -150.0},
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"[1,{\"a\":[]}]", nlohmann::json::array({1, {{"a", nlohmann::json::array()}}})},
        {"\t{\"version\":\"0.7.0\"} \n", {{"version", "0.7.0"}}},
    };
    for (const auto& c : cases) {
        const auto value = read_json_value(c.text);
        ASSERT_TRUE(value) << c.text;
        // The library compares numbers by value across its integer types, so the signed 1 written
        // above equals the unsigned 1 that was parsed.
        EXPECT_EQ(*value, c.value) << c.text;
        EXPECT_TRUE(is_json_value(c.text)) << c.text;
    }
}

TEST(JsonValue, RefusesAnythingButOneValueAndWhiteSpace) {
    for (std::string_view text : {"", " ", "{} {}", "1 2", "{}x", "\xEF\xBB\xBF{}", "\f{}", "{}\v", "{}\xC2\xA0",
                                  "[1,]", "{\"a\":1,}", "\"\xFF\"", "\"\\ud800\"", "// c\n{}", "{\"a\"}", "[",
                                  "\"unterminated", "nul", "01", "-", "1.", ".5", "Infinity"}) {
        EXPECT_FALSE(read_json_value(text)) << text;
        EXPECT_FALSE(is_json_value(text)) << text;
    }
}

TEST(JsonValue, LimitsTheNesting) {
    // Here the outermost array is itself the first level, so kJsonMaxDepth arrays pass and one
    // more is refused.
    const std::string too_deep[] = {nested_arrays(kJsonMaxDepth + 1), nested_arrays(200000),
                                    std::string(200000, '{'), std::string(200000, '[')};
    EXPECT_TRUE(read_json_value(nested_arrays(kJsonMaxDepth)));
    EXPECT_TRUE(is_json_value(nested_arrays(kJsonMaxDepth)));
    for (const auto& text : too_deep) {
        EXPECT_FALSE(read_json_value(text));
        EXPECT_FALSE(is_json_value(text));
    }
}

TEST(JsonValue, RefusesEveryTruncation) {
    // An object suits this test because no prefix of it is complete before the last brace; a
    // number would not do, as 1 is a valid prefix of 12.
    const std::string text = R"({"version":"0.7.0","platforms":{"windows-x86_64":{"url":"https://x/","signature":"s"}}})";
    ASSERT_TRUE(read_json_value(text));
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(read_json_value(std::string_view(text).substr(0, length))) << length;
        EXPECT_FALSE(is_json_value(std::string_view(text).substr(0, length))) << length;
    }
}

// Random edits of valid answers: no reader may misbehave, the strict reader
// agrees with the library's strict parser on every text without a zero byte or a
// byte-order mark (both of which the library reads in its own way), and a text
// read as a record is always one JSON value.
TEST(JsonReaders, AgreeOnRandomlyEditedInput) {
    // The fixed seed makes every run try the same edits, so a failure can be repeated.
    std::mt19937 random(20240601);
    const std::string seeds[] = {tokens_body(), kArrayBody};
    int records = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[round % 2];
        // One to three edits, depending on the round. That is too few to build nesting near
        // kJsonMaxDepth from these flat seeds, so the depth limit cannot set the strict reader
        // apart from the library below.
        for (int edit = 0; edit < 1 + round % 3; ++edit) {
            // The position may equal the size: an insertion then appends, while the other two
            // edits leave the text as it is.
            const std::size_t at = random() % (text.size() + 1);
            const char byte = static_cast<char>(random() % 256);
            switch (random() % 3) {
                case 0: if (at < text.size()) text[at] = byte; break;
                case 1: text.insert(at, 1, byte); break;
                default: if (at < text.size()) text.erase(at, 1); break;
            }
        }
        EXPECT_EQ(is_json_value(text), read_json_value(text).has_value()) << text;
        if (text.find('\0') == std::string::npos && !text.starts_with("\xEF\xBB\xBF")) {
            EXPECT_EQ(is_json_value(text), nlohmann::json::accept(text)) << text;
        }
        if (parse_tokens(text)) {
            ++records;
            EXPECT_TRUE(read_json_value(text)) << text;
        }
    }
    // Makes sure some edited texts were still read as records, or the check inside the branch
    // above would never have run.
    EXPECT_GT(records, 0);
}

}  // namespace
}  // namespace morv
