/*
 * Raw HTTP requests are built as strings and handed to judge_callback_request, which must either
 * give back the code or refuse. The small builders assemble the bytes, and the tables run through
 * expect_judged with a fixed redirect address and state. Two tests work differently: one takes its
 * expected verdicts from the URL and form parsers instead of a table, the other watches the heap
 * blocks released during a call. The answers of callback_answer are compared byte for byte.
 */
#include "auth/callback_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/crypto.h"
#include "common/form_urlencoded.h"
#include "common/url.h"
#include "released_memory.h"

namespace morv {
namespace {

// The port here must match the one in kHost, since the judge compares the Host value with the host
// and port of this address.
const std::string kRedirect = "http://127.0.0.1:50123/callback";
const std::string kState = "tBhjk84-Htww3qOAcr_RDUTRLvwVdeoTPKvl3N_xUac";
const std::string kCode = "79O8SOD1JAG76cb-IA3t9qXUbLpCA78GTV2sKfPr1_M";  // with "-" and "_"
const std::string kHost = "Host: 127.0.0.1:50123\r\n";
// Built from kState and kCode during initialization, so it must stay below them.
const std::string kQuery = "state=" + kState + "&code=" + kCode;

// A request line, header lines (each with its CR LF) and the empty line.
std::string request(const std::string& line, const std::string& headers = kHost) {
    return line + "\r\n" + headers + "\r\n";
}

// The query goes in unescaped, so a case can place "#", control bytes or broken escapes in it.
// Headers passed here replace the default Host line; a case that still needs one must include
// kHost itself.
std::string get(const std::string& query, const std::string& headers = kHost) {
    return request("GET /callback?" + query + " HTTP/1.1", headers);
}

// Keeps the length, so a refusal comes from the changed character and not from a length check. The
// text must not be empty.
std::string with_last_char(std::string text, char last) {
    text.back() = last;
    return text;
}

std::string with_char_at(std::string text, std::size_t at, char c) {
    text[at] = c;
    return text;
}

struct Case {
    const char* name;
    std::string request;
    bool accepted;
};

// An accepted case must yield exactly kCode, so a table row marked true has to carry that code,
// encoded or not. A failed ASSERT leaves only this helper, and the remaining rows still run.
void expect_judged(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::optional<SecretString> code = judge_callback_request(c.request, kRedirect, kState);
    ASSERT_EQ(code.has_value(), c.accepted);
    if (code) {
        EXPECT_EQ(code->view(), kCode);
    }
}

TEST(JudgeCallbackRequest, RequestLine) {
    // The request line must split into exactly three parts, and a run of white space counts as one
    // separator, as with the no-break and ideographic spaces here. "/callback? alone" has the
    // right prefix and fails only later, because its empty query gives no pairs.
    const Case cases[] = {
        {"GET with state and code", get(kQuery), true},
        {"a browser's extra headers", get(kQuery, "User-Agent: x/1.0\r\n" + kHost + "Accept: */*\r\n"), true},
        {"LF line ends without CR", "GET /callback?" + kQuery + " HTTP/1.1\nHost: 127.0.0.1:50123\n\n", true},
        {"tabs and no-break spaces between the parts",
         request("GET\t/callback?" + kQuery + "\u00A0\u3000HTTP/1.1"), true},
        {"bytes after the empty line", get(kQuery) + "body", true},
        {"POST", request("POST /callback?" + kQuery + " HTTP/1.1"), false},
        {"HEAD", request("HEAD /callback?" + kQuery + " HTTP/1.1"), false},
        {"get in small letters", request("get /callback?" + kQuery + " HTTP/1.1"), false},
        {"HTTP/1.0", request("GET /callback?" + kQuery + " HTTP/1.0"), false},
        {"no version", request("GET /callback?" + kQuery), false},
        {"a fourth part", request("GET /callback?" + kQuery + " HTTP/1.1 x"), false},
        {"/callback without ?", request("GET /callback HTTP/1.1"), false},
        {"/callback? alone", request("GET /callback? HTTP/1.1"), false},
        {"another path with the query", request("GET /callbacks?" + kQuery + " HTTP/1.1"), false},
        {"the site icon", request("GET /favicon.ico HTTP/1.1"), false},
        {"an absolute target", request("GET http://127.0.0.1:50123/callback?" + kQuery + " HTTP/1.1"), false},
        {"empty request", "", false},
        {"only the empty line", "\r\n\r\n", false},
    };
    for (const Case& c : cases) expect_judged(c);
}

TEST(JudgeCallbackRequest, HostLine) {
    // The judge looks for Host in all lines and does not stop at the empty one, so a Host line in
    // the body counts as a second and refuses the request. The name must match up to the colon:
    // "Host " with its space is five characters and is no Host line at all.
    const Case cases[] = {
        {"capitals and spaces around the value", get(kQuery, "HOST:   127.0.0.1:50123  \r\n"), true},
        {"mixed case, no space", get(kQuery, "hOsT:127.0.0.1:50123\r\n"), true},
        {"a tab and an ideographic space around the value", get(kQuery, "Host:\t127.0.0.1:50123\u3000\r\n"), true},
        {"Host line last, without line end", "GET /callback?" + kQuery + " HTTP/1.1\r\nHost: 127.0.0.1:50123", true},
        {"no Host line", get(kQuery, "User-Agent: x\r\n"), false},
        {"two equal Host lines", get(kQuery, kHost + kHost), false},
        {"a second Host line after the empty line", get(kQuery) + kHost, false},
        {"localhost", get(kQuery, "Host: localhost:50123\r\n"), false},
        {"another port", get(kQuery, "Host: 127.0.0.1:50124\r\n"), false},
        {"no port", get(kQuery, "Host: 127.0.0.1\r\n"), false},
        {"a space before the colon", get(kQuery, "Host : 127.0.0.1:50123\r\n"), false},
        {"a longer name", get(kQuery, "X-Host: 127.0.0.1:50123\r\n"), false},
        {"a character inside the value", get(kQuery, "Host: 127.0.0.1 :50123\r\n"), false},
    };
    for (const Case& c : cases) expect_judged(c);
}

TEST(JudgeCallbackRequest, QueryAndFragment) {
    const std::string state = "state=" + kState;
    const std::string code = "code=" + kCode;
    // Empty pieces between "&" give no pair, so "&&" still leaves two, while "=x" is a pair with
    // an empty name and makes three. "state twice" passes the count of two and is refused because
    // the name is not unique. In the encoded row %74 is "t", the first character of kState, and
    // %37%39 is "79", the first two of kCode.
    const Case cases[] = {
        {"code first", get(code + "&" + state), true},
        {"doubled &", get(state + "&&" + code), true},
        {"& at both ends", get("&" + state + "&" + code + "&"), true},
        {"percent-encoded state and code",
         get("st%61te=%74" + kState.substr(1) + "&code=%37%39" + kCode.substr(2)), true},
        {"fragment", get(kQuery + "#x"), false},
        {"empty fragment", get(kQuery + "#"), false},
        {"a third parameter", get(kQuery + "&x=1"), false},
        {"state repeated", get(state + "&" + state + "&" + code), false},
        {"state twice, no code", get(state + "&" + state), false},
        {"code missing", get(state), false},
        {"state missing", get(code), false},
        {"an empty-named parameter", get(kQuery + "&=x"), false},
        {"an empty name instead of code", get(state + "&=" + kCode), false},
        {"State in capitals", get("State=" + kState + "&" + code), false},
        {"state without =", get("state&" + code), false},
    };
    for (const Case& c : cases) expect_judged(c);
}

TEST(JudgeCallbackRequest, StateAndCodeValues) {
    // Changing the last "c" to "d" alters only bits that base64url leaves unused in 43 characters
    // (28 is 011100, 29 is 011101), so a comparison of decoded bytes would miss it; the texts
    // themselves must be compared. A bare "+" is decoded to a space, and only %2B puts a real plus
    // into the code, hence both rows. UTF-8 is checked over the whole request, including bytes
    // after the head.
    const Case cases[] = {
        {"state differs in its last character", get("state=" + with_last_char(kState, 'd') + "&code=" + kCode), false},
        {"state one character short", get("state=" + kState.substr(1) + "&code=" + kCode), false},
        {"state one character long", get("state=" + kState + "x&code=" + kCode), false},
        {"empty state", get("state=&code=" + kCode), false},
        {"code of 42 characters", get("state=" + kState + "&code=" + kCode.substr(1)), false},
        {"code of 44 characters", get("state=" + kState + "&code=" + kCode + "A"), false},
        {"+ in the code", get("state=" + kState + "&code=" + with_char_at(kCode, 5, '+')), false},
        {"/ in the code", get("state=" + kState + "&code=" + with_char_at(kCode, 5, '/')), false},
        {"%2B in the code", get("state=" + kState + "&code=%2B" + kCode.substr(1)), false},
        {"= in the code", get("state=" + kState + "&code=" + with_char_at(kCode, 5, '=')), false},
        {"invalid UTF-8 in a header", get(kQuery, kHost + "User-Agent: \xC3\x28\r\n"), false},
        {"a lone continuation byte after the head", get(kQuery) + "\x80", false},
    };
    for (const Case& c : cases) expect_judged(c);
}

// The judge reads the target's query without the URL parser; on every target it
// must decide as the parser's resolution and the form parser would.
TEST(JudgeCallbackRequest, ReadsTheQueryAsTheUrlParserResolvesIt) {
    const std::string state = "state=" + kState;
    const std::string code = "code=" + kCode;
    // Control bytes are dropped only from the end of a target: "\x01" after the code vanishes, but
    // before "&" it stays in the state. 0x7F is not a C0 control, so it stops the trimming and
    // keeps the "\x01\x1F" before it. The "%3D" row has no "=" when the pairs are split, so its
    // name becomes "code=" and the code. Keep Unicode white space out of new targets, as it would
    // split the request line into more parts.
    const std::string targets[] = {
        "/callback?" + kQuery,
        "/callback?" + kQuery + "\x01",
        "/callback?" + kQuery + "\x01\x1F\x7F",
        "/callback?" + kQuery + "%01",
        "/callback?" + kQuery + std::string(1, '\0'),
        "/callback?" + state + "\x01&" + code,
        "/callback?" + kQuery + "#",
        "/callback?" + kQuery + "#\x01",
        "/callback?" + state + "#&" + code,
        "/callback??" + kQuery,
        "/callback?" + state + "&code=" + kCode + "%",
        "/callback?" + state + "&code" + "%3D" + kCode,
        "/callback?st\"te=x&" + code,
        "/callback?state=" + kState.substr(0, 42) + "%" + "&" + code,
        "/callback?state=" + kState + "'&" + code,
        "/callback?state=\xC3\xA9&" + code,
        "/callback?%73tate=" + kState + "&c%6Fde=" + kCode,
        "/callback?state=" + kState + "&code=" + kCode.substr(0, 42) + "%5F",
        "/callback?" + kQuery + "\\",
    };
    const std::optional<Url> base = parse_url(kRedirect);
    ASSERT_TRUE(base);
    for (const std::string& target : targets) {
        const std::optional<Url> resolved = parse_url(target, *base);
        bool expected = resolved && !resolved->fragment();
        if (expected) {
            const std::vector<FormPair> pairs = parse_form_urlencoded(resolved->query().value_or(""));
            const auto count = [&](std::string_view name) {
                return std::count_if(pairs.begin(), pairs.end(), [&](const FormPair& pair) { return pair.first == name; });
            };
            // Dereferences the search result unchecked, so it may run only after count has found
            // the name; the order of the && chain below ensures that.
            const auto value = [&](std::string_view name) {
                return std::find_if(pairs.begin(), pairs.end(), [&](const FormPair& pair) { return pair.first == name; })
                    ->second;
            };
            expected = pairs.size() == 2 && count("state") == 1 && count("code") == 1 && value("state") == kState &&
                       is_token_text(value("code"));
        }
        EXPECT_EQ(judge_callback_request(request("GET " + target + " HTTP/1.1"), kRedirect, kState).has_value(),
                  expected)
            << target;
    }
}

// The request's target, its query and its decoded pairs leave the code in no
// heap block given back, whether the request is accepted or refused.
TEST(JudgeCallbackRequest, LeavesNoCopyOfTheCodeInReleasedMemory) {
    // Built before the watch starts and kept past its end, so the copies of the code in these
    // strings are not released under it.
    const std::string requests[] = {
        get(kQuery),
        get("code=" + kCode + "&state=" + kState),
        get("state=" + with_last_char(kState, 'd') + "&code=" + kCode),
        get(kQuery + "&x=1"),
        get(kQuery + "#fragment"),
        get("state=" + kState + "&code=" + kCode + "\x01"),
    };
    for (const std::string& text : requests) {
        // A new watch for each request. The result lives in an inner block, so it is destroyed,
        // and its memory checked, while the watch still runs.
        testing::ReleasedMemoryWatch watch{kCode};
        { const auto code = judge_callback_request(text, kRedirect, kState); }
        // Without any released block the zero expected next would prove nothing.
        EXPECT_GT(watch.blocks_released(), 0) << text;
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << text;
    }
}

TEST(JudgeCallbackRequest, ComparesTheStateItWasGiven) {
    // As long as kState, so the verdicts below turn on the content alone.
    const std::string other_state(43, 'A');
    EXPECT_FALSE(judge_callback_request(get(kQuery), kRedirect, other_state));
    EXPECT_TRUE(judge_callback_request(get("state=" + other_state + "&code=" + kCode), kRedirect, other_state));
    // The state is right here; the request's Host line names port 50123 and the address 50124.
    EXPECT_FALSE(judge_callback_request(get(kQuery), "http://127.0.0.1:50124/callback", kState));
}

TEST(CallbackAnswer, IsTheExactPlainTextAnswer) {
    // Content-Length counts bytes, not characters: this body has 32 characters, 22 of them
    // Cyrillic at two bytes each, so 44 + 10 = 54.
    EXPECT_EQ(callback_answer(true),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Connection: close\r\n"
              "Content-Length: 54\r\n"
              "\r\n"
              "Вход завершён. Вернитесь в MORV.");
    EXPECT_EQ(callback_answer(false),
              "HTTP/1.1 400 Bad Request\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Connection: close\r\n"
              "Content-Length: 34\r\n"
              "\r\n"
              "Некорректный callback.");
}

}  // namespace
}  // namespace morv
