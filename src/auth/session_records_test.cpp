/*
 * Tests the three readers, the bounds of a token answer and the moves of the secret-holding
 * records. Most token cases start from one good answer, as JSON text or as a filled record, and
 * alter a single thing, so a wrong result points at that change. The reader tests use short texts
 * such as "a" freely, since form is judged only by validate_tokens. One test also watches released
 * heap memory for a token left behind.
 */
#include "auth/session_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "released_memory.h"

namespace morv {
namespace {

// All three tokens are 43 characters long, the length the validator accepts. Their contents differ
// so that a reader mixing up two fields is noticed, and the endings "_" and "-" cover the two
// allowed characters that are neither letter nor digit.
const std::string kToken(43, 'A');
const std::string kToken2 = std::string(42, 'b') + "_";
const std::string kToken3 = std::string(42, '9') + "-";

// The tail goes in just before the closing brace, so it must begin with a comma to add a member.
// Text meant to follow the whole object is appended to the returned string instead.
std::string tokens_json(const std::string& tail = "") {
    return R"({"user_id":"user-1","access_token":")" + kToken + R"(","refresh_token":")" + kToken2 +
           R"(","web_session":")" + kToken3 + R"(","expires_in":300,"web_expires_in":30,"refresh_expires_in":86400)" +
           tail + "}";
}

// The three lifetimes sit on their upper limits, so this record also shows that the limits
// themselves are accepted. Its values match those in tokens_json.
Tokens valid_tokens() {
    Tokens tokens;
    tokens.user_id = SecretString("user-1");
    tokens.access_token = SecretString(kToken);
    tokens.refresh_token = SecretString(kToken2);
    tokens.web_session = SecretString(kToken3);
    tokens.expires_in = 300;
    tokens.web_expires_in = 30;
    tokens.refresh_expires_in = 86'400;
    return tokens;
}

TEST(ParseTokens, ReadsEveryFieldOfTheObjectForm) {
    auto tokens = parse_tokens(tokens_json());
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->user_id.view(), "user-1");
    EXPECT_EQ(tokens->access_token.view(), kToken);
    EXPECT_EQ(tokens->refresh_token.view(), kToken2);
    EXPECT_EQ(tokens->web_session.view(), kToken3);
    EXPECT_EQ(tokens->expires_in, 300u);
    EXPECT_EQ(tokens->web_expires_in, 30u);
    EXPECT_EQ(tokens->refresh_expires_in, 86'400u);
}

TEST(ParseTokens, ReadsTheArrayFormInFieldOrder) {
    // Seven different values, so a row out of place in the field table would show up in one of the
    // checks below.
    auto tokens = parse_tokens(R"(["u","a","r","w",1,2,3])");
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->user_id.view(), "u");
    EXPECT_EQ(tokens->access_token.view(), "a");
    EXPECT_EQ(tokens->refresh_token.view(), "r");
    EXPECT_EQ(tokens->web_session.view(), "w");
    EXPECT_EQ(tokens->expires_in, 1u);
    EXPECT_EQ(tokens->web_expires_in, 2u);
    EXPECT_EQ(tokens->refresh_expires_in, 3u);
    // The array length must match exactly: six values leave a field unfilled and eight are one too
    // many. This is stricter than the object form, which tolerates unknown members.
    EXPECT_FALSE(parse_tokens(R"(["u","a","r","w",1,2])"));
    EXPECT_FALSE(parse_tokens(R"(["u","a","r","w",1,2,3,4])"));
}

TEST(ParseTokens, AcceptsExtraMembersAndATrailingLineFeed) {
    // Unknown members are skipped whatever their shape, here a text and a nested object with an
    // array in it.
    EXPECT_TRUE(parse_tokens(tokens_json(R"(,"token_type":"Bearer","scope":{"a":[1,2]})")));
    EXPECT_TRUE(parse_tokens(tokens_json() + "\n"));
    EXPECT_TRUE(parse_tokens(" \t\r\n" + tokens_json()));
}

TEST(ParseTokens, RefusesMalformedAnswers) {
    // Each pair holds a name for the failure message and the text to refuse. Where only the number
    // is in question the array form keeps the text short: 60.0 and 6e1 are refused although both
    // equal a whole number, and 18446744073709551616 is 2 to the power 64, one more than the field
    // can hold. The changed key is made by replacing seven characters from offset 2, just past the
    // opening brace and quote.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"repeated access_token", tokens_json(R"(,"access_token":")" + kToken + "\"")},
        {"missing refresh_expires_in",
         R"({"user_id":"u","access_token":"a","refresh_token":"r","web_session":"w","expires_in":1,"web_expires_in":1})"},
        {"trailing character", tokens_json() + "x"},
        {"second value", tokens_json() + tokens_json()},
        {"byte-order mark", "\xEF\xBB\xBF" + tokens_json()},
        {"fraction", R"(["u","a","r","w",60.0,1,1])"},
        {"exponent", R"(["u","a","r","w",6e1,1,1])"},
        {"negative", R"(["u","a","r","w",-1,1,1])"},
        {"number as text", R"(["u","a","r","w","60",1,1])"},
        {"beyond 64 bits", R"(["u","a","r","w",18446744073709551616,1,1])"},
        {"null text", R"([null,"a","r","w",1,1,1])"},
        {"key in other case", tokens_json().replace(2, 7, "USER_ID")},
        {"not an object", R"("tokens")"},
        {"empty", ""},
    };
    for (const auto& [name, json] : cases) {
        EXPECT_FALSE(parse_tokens(json)) << name;
    }
}

TEST(ParseWebSession, ReadsObjectAndArrayForms) {
    // The members come in the reverse of the table's order, which shows that the object form goes
    // by name and not by position.
    auto object = parse_web_session(R"({"web_expires_in":30,"web_session":"w","user_id":"u"})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->user_id.view(), "u");
    EXPECT_EQ(object->web_session.view(), "w");
    EXPECT_EQ(object->web_expires_in, 30u);
    auto array = parse_web_session(R"(["u","w",7])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->user_id.view(), "u");
    EXPECT_EQ(array->web_expires_in, 7u);
    // A missing member fails the whole read; the field does not quietly keep its default of zero.
    EXPECT_FALSE(parse_web_session(R"({"user_id":"u","web_session":"w"})"));
}

TEST(ParseStored, ReadsObjectAndArrayForms) {
    auto object = parse_stored(R"({"origin":"https://a:18443","user_id":"u","refresh_token":"r","expires":17})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->origin.view(), "https://a:18443");
    EXPECT_EQ(object->user_id.view(), "u");
    EXPECT_EQ(object->refresh_token.view(), "r");
    EXPECT_EQ(object->expires, 17u);
    auto array = parse_stored(R"(["o","u","r",5])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->origin.view(), "o");
    EXPECT_EQ(array->expires, 5u);
    // A number in quotes is not converted, even when its digits would be valid.
    EXPECT_FALSE(parse_stored(R"({"origin":"o","user_id":"u","refresh_token":"r","expires":"5"})"));
    EXPECT_FALSE(parse_stored(R"(["o","u","r"])"));
}

// The text read from the credential store, and the record read from it, leave
// the refresh token in no heap block given back; also when the text is refused
// after the token was read, or only for a zero byte after it.
TEST(ParseStored, LeavesNoCopyOfTheTokenInReleasedMemory) {
    // Ends after the comma, so each text below adds its own "expires" member. The token therefore
    // comes before the part that makes the second and third texts fail.
    const std::string record = R"({"origin":"https://a:18443","user_id":"u","refresh_token":")" + kToken2 + R"(",)";
    const std::string texts[] = {
        record + R"("expires":17})",
        record + R"("expires":"17"})",
        record + R"("expires":17})" + std::string(1, '\0'),
    };
    for (const auto& text : texts) {
        // The secret is made before the watch starts and outlives it, as do the plain strings in
        // texts. Blocks released while watching thus come from the reading and from the destroyed
        // result, which has its own inner scope so that it is gone before the counts are taken.
        const SecretString secret(text);
        testing::ReleasedMemoryWatch watch{kToken2};
        { const auto stored = parse_stored(secret.view()); }
        // Guards against an empty success: if nothing had been released, finding no secret in
        // released blocks would prove nothing.
        EXPECT_GT(watch.blocks_released(), 0) << text;
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << text;
    }
}

// One change to a good record and the verdict expected after it. The change is a plain function
// pointer, which works because the lambdas in the table capture nothing.
struct TokensCase {
    const char* name;
    void (*change)(Tokens&);
    bool valid;
};

// The first row changes nothing and must pass; without it, a base record that was already bad
// would let all the refusing rows succeed for the wrong reason. Limits are tested in pairs, the
// last value allowed and the first one refused, such as 200 and 201 bytes or 86400 and 86401. When
// a bound in validate_tokens changes, its pair here has to change with it.
const TokensCase kTokensCases[] = {
    {"as given", [](Tokens&) {}, true},
    {"user_id of 200 bytes", [](Tokens& t) { t.user_id = SecretString(std::string(200, 'u')); }, true},
    {"user_id of 201 bytes", [](Tokens& t) { t.user_id = SecretString(std::string(201, 'u')); }, false},
    {"user_id of 1 byte", [](Tokens& t) { t.user_id = SecretString("u"); }, true},
    {"empty user_id", [](Tokens& t) { t.user_id = SecretString(""); }, false},
    {"user_id with every allowed kind", [](Tokens& t) { t.user_id = SecretString("Az09-_"); }, true},
    {"user_id with a dot", [](Tokens& t) { t.user_id = SecretString("a.b"); }, false},
    {"user_id with a space", [](Tokens& t) { t.user_id = SecretString("a b"); }, false},
    {"user_id with a non-ASCII letter", [](Tokens& t) { t.user_id = SecretString("jos\xC3\xA9"); }, false},
    {"poc-a", [](Tokens& t) { t.user_id = SecretString("poc-a"); }, false},
    {"poc-b", [](Tokens& t) { t.user_id = SecretString("poc-b"); }, false},
    {"POC-A", [](Tokens& t) { t.user_id = SecretString("POC-A"); }, true},
    {"POC-B", [](Tokens& t) { t.user_id = SecretString("POC-B"); }, true},
    {"poc-ax", [](Tokens& t) { t.user_id = SecretString("poc-ax"); }, true},
    {"poc-bx", [](Tokens& t) { t.user_id = SecretString("poc-bx"); }, true},
    {"access_token of 42", [](Tokens& t) { t.access_token = SecretString(std::string(42, 'a')); }, false},
    {"access_token of 44", [](Tokens& t) { t.access_token = SecretString(std::string(44, 'a')); }, false},
    {"access_token with +", [](Tokens& t) { t.access_token = SecretString(std::string(42, 'a') + "+"); }, false},
    {"refresh_token with /", [](Tokens& t) { t.refresh_token = SecretString(std::string(42, 'a') + "/"); }, false},
    {"refresh_token of 42", [](Tokens& t) { t.refresh_token = SecretString(std::string(42, 'a')); }, false},
    {"web_session with =", [](Tokens& t) { t.web_session = SecretString(std::string(42, 'a') + "="); }, false},
    {"web_session of 44", [](Tokens& t) { t.web_session = SecretString(std::string(44, 'a')); }, false},
    {"expires_in 0", [](Tokens& t) { t.expires_in = 0; }, false},
    {"expires_in 1", [](Tokens& t) { t.expires_in = 1; }, true},
    {"expires_in 300", [](Tokens& t) { t.expires_in = 300; }, true},
    {"expires_in 301", [](Tokens& t) { t.expires_in = 301; }, false},
    {"web_expires_in 0", [](Tokens& t) { t.web_expires_in = 0; }, false},
    {"web_expires_in 1", [](Tokens& t) { t.web_expires_in = 1; }, true},
    {"web_expires_in 30", [](Tokens& t) { t.web_expires_in = 30; }, true},
    {"web_expires_in 31", [](Tokens& t) { t.web_expires_in = 31; }, false},
    {"refresh_expires_in 0", [](Tokens& t) { t.refresh_expires_in = 0; }, false},
    {"refresh_expires_in 1", [](Tokens& t) { t.refresh_expires_in = 1; }, true},
    {"refresh_expires_in 86400", [](Tokens& t) { t.refresh_expires_in = 86'400; }, true},
    {"refresh_expires_in 86401", [](Tokens& t) { t.refresh_expires_in = 86'401; }, false},
};

TEST(ValidateTokens, KeepsEveryBoundOnBothSides) {
    for (const auto& test_case : kTokensCases) {
        // Built anew for each row, so one row's change cannot reach the next.
        Tokens tokens = valid_tokens();
        test_case.change(tokens);
        const Status status = validate_tokens(tokens);
        EXPECT_EQ(status.ok(), test_case.valid) << test_case.name;
        if (!status.ok()) {
            // The text is spelled out here as well, so rewording the message in the source needs
            // the same edit in this test.
            EXPECT_EQ(status.message(), "Некорректная сессия сервера.") << test_case.name;
        }
    }
}

TEST(ValidateTokens, ReadValuesOutOfRangeAreReadAndThenRefused) {
    // Only 301 is out of bounds, one above the limit for expires_in. The read must succeed first,
    // which shows that the reader does no range checks and that callers need the separate
    // validation.
    auto tokens = parse_tokens(R"(["user-1",")" + kToken + R"(",")" + kToken + R"(",")" + kToken + R"(",301,30,1])");
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(validate_tokens(*tokens));
}

// Looks at the source after each kind of move, then at a copy. Reading a moved-from record is
// intended here, since its emptied state is a promise of the type.
TEST(TokensRecord, MovingLeavesNothingBehind) {
    Tokens source = valid_tokens();
    Tokens moved(std::move(source));
    EXPECT_EQ(moved.access_token.view(), kToken);
    EXPECT_EQ(moved.expires_in, 300u);
    // A moved-from record is empty and its integers are zero.
    EXPECT_TRUE(source.user_id.empty());
    // Each text is checked on its own, because the move constructor lists its members by hand and
    // a forgotten one would otherwise go unnoticed.
    EXPECT_TRUE(source.access_token.empty());
    EXPECT_TRUE(source.refresh_token.empty());
    EXPECT_TRUE(source.web_session.empty());
    EXPECT_EQ(source.expires_in, 0u);
    EXPECT_EQ(source.web_expires_in, 0u);
    EXPECT_EQ(source.refresh_expires_in, 0u);

    // Move assignment is separate code from the move constructor, so it gets its own checks; 86400
    // must arrive in the target and leave zero behind.
    Tokens assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.refresh_expires_in, 86'400u);
    EXPECT_EQ(moved.refresh_expires_in, 0u);
    EXPECT_TRUE(moved.refresh_token.empty());

    // Copying, unlike moving, must leave the original filled, so both records are compared
    // afterwards.
    Tokens copy = assigned;
    EXPECT_EQ(copy.web_session, assigned.web_session);
    EXPECT_EQ(copy.web_expires_in, assigned.web_expires_in);
}

// The same promise for Stored, whose moves are written out separately from those of Tokens. The
// user id is left unset because these checks do not look at it.
TEST(StoredRecord, MovingLeavesNothingBehind) {
    Stored source;
    source.origin = SecretString("https://a:18443");
    source.refresh_token = SecretString(kToken);
    source.expires = 99;
    Stored moved(std::move(source));
    EXPECT_EQ(moved.expires, 99u);
    EXPECT_EQ(moved.refresh_token.view(), kToken);
    EXPECT_EQ(source.expires, 0u);
    EXPECT_TRUE(source.refresh_token.empty());
    EXPECT_TRUE(source.origin.empty());

    // Passes the value on a second time, now by assignment: 99 reaches the new record and the
    // middle one drops to zero.
    Stored assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.expires, 99u);
    EXPECT_EQ(moved.expires, 0u);
}

}  // namespace
}  // namespace morv
