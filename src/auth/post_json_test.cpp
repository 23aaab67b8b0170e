/*
 * Runs `post_json` against an HTTPS stub and checks the result, the request that arrived and the
 * memory given back. One stub serves the whole suite, while every test gets its own `Auth`. A test
 * loads a script that maps paths to answers, makes its calls, then reads the stub's record of
 * requests. The scripts are JSON built by `answer` and `route`, and extra members of an answer
 * tell the stub to delay, reframe or cut it.
 */
#include "auth/post_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "https_stub.h"
#include "released_memory.h"

namespace morv {
namespace {

using nlohmann::json;

// Spelled out again rather than shared with the code under test, so a message changed there fails
// here.
constexpr std::string_view kUnreachable = "Сервер входа недоступен. Кабинет закрыт.";
constexpr std::string_view kRejected = "Сессия недействительна. Войдите заново.";
constexpr std::string_view kBadAnswer = "Некорректный ответ сервера.";

// Three tokens of equal length but different letters: if two fields were swapped, only the content
// could show it.
const std::string kAccess(43, 'a');
const std::string kRefresh(43, 'r');
const std::string kWeb(43, 'w');

std::string tokens_body() {
    return json{{"user_id", "user-1"},    {"access_token", kAccess}, {"refresh_token", kRefresh},
                {"web_session", kWeb},    {"expires_in", 300},       {"web_expires_in", 30},
                {"refresh_expires_in", 600}}
        .dump();
}

// The token answer padded with trailing spaces to exactly `size` bytes.
std::string tokens_body_of_size(std::size_t size) {
    std::string body = tokens_body();
    // Trailing spaces are JSON whitespace, so the tokens read the same and only the length
    // changes. `size` must be at least the length of `tokens_body()`, or the resize would cut the
    // JSON.
    body.resize(size, ' ');
    return body;
}

json answer(int status, const std::string& body, json extra = json::object()) {
    json result = {{"status", status}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body}};
    // `update` replaces whole top-level members and does not merge inside them. An `extra` with
    // its own `headers` drops the default Content-Type, so the redirect test lists it again.
    result.update(extra);
    return result;
}

// Each inner list is a pair that starts with a string, so nlohmann::json builds objects:
// {"routes": {path: answer}}.
json route(const std::string& path, const json& answer) { return {{"routes", {{path, answer}}}}; }

// Throws on failure because the ASSERT macros need a function that returns void; GoogleTest
// reports the exception as a failure of the test.
std::shared_ptr<Auth> auth_for(const std::string& origin, const std::string& trust_anchor) {
    auto auth = new_auth("/nonexistent/signed-out", AuthConfig{origin, trust_anchor, nullptr});
    if (!auth) throw std::runtime_error(auth.message());
    return *auth;
}

// The stub must exist before a fixture object is made, since `auth_` reads its origin and trust
// anchor while being initialized. SetUpTestSuite runs before the first object, which keeps that
// order.
class PostJsonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { stub_ = new HttpsStub(); }
    static void TearDownTestSuite() {
        delete stub_;
        stub_ = nullptr;
    }
    // The stub is shared, so without this the request counts would include those of earlier tests.
    void SetUp() override { stub().clear_requests(); }

    static HttpsStub& stub() { return *stub_; }

    Result<Tokens> post_tokens(const std::string& path = "/desktop/token") {
        return post_json<Tokens>(*auth_, path, {{"code", "c"}});
    }

    std::shared_ptr<Auth> auth_ = auth_for(stub().origin(), stub().trust_anchor().string());

private:
    static HttpsStub* stub_;
};

HttpsStub* PostJsonTest::stub_ = nullptr;

// The refresh call goes first to leave a connection that the token call can reuse, and the stub
// then drops the token call before its status line. HTTP clients often resend by themselves when a
// reused connection closes early; such a resend would make the count 2.
TEST_F(PostJsonTest, MakesExactlyOneRequestEvenOnAReusedConnection) {
    stub().set_script({{"routes",
                        {{"/desktop/refresh", answer(200, tokens_body())},
                         {"/desktop/token", answer(200, tokens_body(), {{"drop_before_status", true}})}}}});
    ASSERT_TRUE(post_json<Tokens>(*auth_, "/desktop/refresh", {}));
    auto result = post_tokens();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), kUnreachable);
    EXPECT_EQ(stub().requests_to("/desktop/token").size(), 1u);
}

TEST_F(PostJsonTest, OnlyA2xxStatusPassesAndRedirectsAreNotFollowed) {
    struct Case {
        int status;
        bool passes;
    };
    const Case cases[] = {{200, true}, {201, true}, {299, true}, {300, false},
                          {302, false}, {307, false}, {401, false}, {500, false}};
    for (const auto& test_case : cases) {
        // Every status, the 2xx ones too, comes with the same Location header and a valid token
        // body, so the status alone decides the result.
        json script = route("/desktop/token", answer(test_case.status, tokens_body(),
                                                     {{"headers", {{"Location", "/desktop/moved"},
                                                                   {"Content-Type", "application/json"}}}}));
        // The redirect target would answer with tokens, so a client that followed the 302 or 307
        // would pass where a rejection is expected, and would leave a request on this path.
        script["routes"]["/desktop/moved"] = answer(200, tokens_body());
        stub().set_script(script);
        auto result = post_tokens();
        EXPECT_EQ(result.ok(), test_case.passes) << test_case.status;
        if (result.ok()) {
            EXPECT_EQ(result->user_id.view(), "user-1");
            EXPECT_EQ(result->refresh_expires_in, 600u);
        } else {
            EXPECT_EQ(result.message(), kRejected) << test_case.status;
        }
    }
    EXPECT_TRUE(stub().requests_to("/desktop/moved").empty());
    // The record runs on across the scripts: eight cases must have left eight requests, one each.
    EXPECT_EQ(stub().requests_to("/desktop/token").size(), std::size(cases));
}

TEST_F(PostJsonTest, NoAnswerWithinFiveSecondsMeansTheServiceIsUnavailable) {
    // The status line comes after 6.5 seconds, 1.5 past the limit, so the call ends with no status
    // to judge.
    stub().set_script(route("/desktop/token", answer(200, tokens_body(), {{"delay_before_status", 6.5}})));
    auto result = post_tokens();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), kUnreachable);
}

// What counts is whether the status line and headers arrived. After them, any stall or cut is a
// bad answer; before them, the service is unavailable. The last case stands on the other side of
// that border.
TEST_F(PostJsonTest, ABodyThatStopsAfterTheHeadersIsABadAnswer) {
    struct Case {
        const char* name;
        json answer;
        std::string_view message;
    };
    // With `pause_after_bytes` 0 no byte of the body comes in time, yet the headers have, so the
    // message is still the one for a bad answer. The cuts after 10 bytes leave the JSON incomplete
    // under both kinds of framing.
    const Case cases[] = {
        {"stalls past the time-out", answer(200, tokens_body(), {{"pause_after_bytes", 10}, {"pause_seconds", 6.5}}),
         kBadAnswer},
        {"stalls right after the headers", answer(200, tokens_body(), {{"pause_after_bytes", 0}, {"pause_seconds", 6.5}}),
         kBadAnswer},
        {"connection cut in the body", answer(200, tokens_body(), {{"drop_after_bytes", 10}}), kBadAnswer},
        {"chunked body cut", answer(200, tokens_body(), {{"framing", "chunked"}, {"drop_after_bytes", 10}}),
         kBadAnswer},
        {"connection cut before the status line", answer(200, tokens_body(), {{"drop_before_status", true}}),
         kUnreachable},
    };
    for (const auto& test_case : cases) {
        stub().set_script(route("/desktop/token", test_case.answer));
        auto result = post_tokens();
        ASSERT_FALSE(result) << test_case.name;
        EXPECT_EQ(result.message(), test_case.message) << test_case.name;
    }
}

// The limit is 16,384 bytes, and reading one byte more is enough to tell a full body from one that
// is too long. A chunked body, or one ended by closing the connection, announces no total size, so
// there the limit has to hold on the bytes as they arrive.
TEST_F(PostJsonTest, BodiesUpToTheCapAreReadAndLongerOnesAreNot) {
    struct Case {
        std::size_t size;
        const char* framing;
        bool passes;
    };
    const Case cases[] = {
        {16'384, "length", true}, {16'385, "length", false}, {16'384, "chunked", true},
        {16'385, "chunked", false}, {16'384, "close", true}, {1'000'000, "length", false},
    };
    for (const auto& test_case : cases) {
        stub().set_script(
            route("/desktop/token", answer(200, tokens_body_of_size(test_case.size), {{"framing", test_case.framing}})));
        auto result = post_tokens();
        EXPECT_EQ(result.ok(), test_case.passes) << test_case.size << " " << test_case.framing;
        if (!result.ok()) {
            EXPECT_EQ(result.message(), kBadAnswer);
        }
    }
}

TEST_F(PostJsonTest, EmptyAndMalformedBodiesAreBadAnswers) {
    // Built from a count and a character, because a string made from the literal "\0" would be
    // empty.
    const std::string nul(1, '\0');
    // All eleven are refused as `Tokens`, and all but the array as `AnyJsonValue`. The array holds
    // the right values but is not an object. In the last case six characters replace six, so only
    // the zero byte inside the string is wrong: JSON allows control characters there only in
    // escaped form.
    const json cases[] = {
        {{"status", 204}},
        answer(200, ""),
        answer(200, "not json"),
        answer(200, tokens_body() + "x"),
        answer(200, "\xEF\xBB\xBF" + tokens_body()),
        answer(200, R"(["user-1",")" + kAccess + R"(",")" + kRefresh + R"(",")" + kWeb + R"(",60.0,30,600])"),
        // A zero byte ends nothing: after, before or inside the value.
        answer(200, tokens_body() + nul),
        answer(200, tokens_body() + nul + "garbage {{{"),
        answer(200, nul + tokens_body()),
        answer(200, tokens_body() + " " + nul),
        answer(200, std::string(tokens_body()).replace(tokens_body().find("user-1"), 6, "user" + nul + "1")),
    };
    for (const auto& test_case : cases) {
        stub().set_script(route("/desktop/revoke", test_case));
        auto tokens = post_json<Tokens>(*auth_, "/desktop/revoke", {});
        ASSERT_FALSE(tokens) << test_case.dump();
        EXPECT_EQ(tokens.message(), kBadAnswer);
    }
    for (const auto& test_case : cases) {
        // Index 5 is the array. The test compares addresses, so `test_case` must stay a reference,
        // and a case inserted before the array moves the index.
        if (&test_case == &cases[5]) continue;  // a JSON value, only not a token answer
        stub().set_script(route("/desktop/revoke", test_case));
        auto value = post_json<AnyJsonValue>(*auth_, "/desktop/revoke", {{"refresh_token", kRefresh}});
        ASSERT_FALSE(value) << test_case.dump();
        EXPECT_EQ(value.message(), kBadAnswer);
    }
}

TEST_F(PostJsonTest, ReadsEachAnswerType) {
    stub().set_script({{"routes",
                        {{"/desktop/token", answer(200, tokens_body() + "\n")},
                         {"/desktop/session", answer(200, R"({"user_id":"user-1","web_session":")" + kWeb +
                                                               R"(","web_expires_in":30})")},
                         {"/desktop/revoke", answer(200, R"({"revoked":true})")}}}});
    // This answer ends in a newline, which shows that whitespace after the value is accepted,
    // unlike the stray "x" and the zero bytes of the previous test.
    auto tokens = post_tokens();
    ASSERT_TRUE(tokens) << tokens.message();
    EXPECT_EQ(tokens->access_token.view(), kAccess);
    auto web = post_json<WebSession>(*auth_, "/desktop/session", {}, kAccess);
    ASSERT_TRUE(web) << web.message();
    EXPECT_EQ(web->web_session.view(), kWeb);
    EXPECT_EQ(web->web_expires_in, 30u);
    auto value = post_json<AnyJsonValue>(*auth_, "/desktop/revoke", {{"refresh_token", kRefresh}});
    EXPECT_TRUE(value) << value.message();
}

TEST_F(PostJsonTest, WritesRequestBodiesCompactlyWithSortedKeys) {
    stub().set_script(route("/desktop/token", answer(200, tokens_body())));
    // The keys are given out of order on purpose. `client_id` sorts before `code` because "l" is
    // below "o", and `code` before `code_verifier` because a prefix sorts first.
    auto result = post_json<Tokens>(*auth_, "/desktop/token",
                                    {{"redirect_uri", "http://127.0.0.1:5000/callback"},
                                     {"code_verifier", "verifier"},
                                     {"client_id", "morv-desktop"},
                                     {"code", "the \"code\""}});
    ASSERT_TRUE(result) << result.message();
    const auto requests = stub().requests_to("/desktop/token");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/desktop/token");
    // In a raw string the backslash is a character of its own, so this expects the quotes inside
    // the code to be sent as the JSON escape.
    EXPECT_EQ(requests[0].body,
              R"({"client_id":"morv-desktop","code":"the \"code\"","code_verifier":"verifier",)"
              R"("redirect_uri":"http://127.0.0.1:5000/callback"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST_F(PostJsonTest, SendsTheBearerTokenOnlyWhenGiven) {
    const std::string session_answer = R"({"user_id":"u","web_session":"w","web_expires_in":1})";
    // Only the session path needs a body that reads as `WebSession`; the two token calls fall
    // through to the default answer.
    stub().set_script(
        {{"default", answer(200, tokens_body())}, {"routes", {{"/desktop/session", answer(200, session_answer)}}}});
    // The call with the bearer goes first, so a client that kept the header from one request to
    // the next would show it in the two calls that follow.
    ASSERT_TRUE(post_json<WebSession>(*auth_, "/desktop/session", {}, kAccess));
    ASSERT_TRUE(post_json<Tokens>(*auth_, "/desktop/token", {{"code", "c"}}));
    ASSERT_TRUE(post_json<Tokens>(*auth_, "/desktop/refresh", {{"refresh_token", kRefresh}}));

    const auto session = stub().requests_to("/desktop/session");
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0].header("Authorization"), "Bearer " + kAccess);
    // With no members the request still carries an empty object, not an empty body.
    EXPECT_EQ(session[0].body, "{}");
    const auto& headers = session[0].headers;
    auto position = [&](std::string_view name) {
        return std::find_if(headers.begin(), headers.end(), [&](const auto& header) { return header.first == name; });
    };
    // Both searches run over the same list, so comparing the iterators compares the order of the
    // headers. A missing header would give the end position, but the value of Authorization is
    // checked above.
    EXPECT_LT(position("Content-Type"), position("Authorization"));
    for (const char* path : {"/desktop/token", "/desktop/refresh"}) {
        const auto requests = stub().requests_to(path);
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_FALSE(requests[0].header("Authorization")) << path;
    }
}

// A CR LF inside the token would end the header line and make the rest a header of its own. The
// call must fail before anything is sent, so the record stays empty.
TEST_F(PostJsonTest, RefusesABearerTokenThatWouldBreakTheHeader) {
    stub().set_script({{"default", answer(200, tokens_body())}});
    // The length 3 is given because a string made from the literal alone would stop at the zero
    // byte and hold just "a".
    const std::string bearers[] = {"abc\r\nX-Injected: 1", "abc\n", std::string("a\0b", 3), "del\x7f"};
    for (const auto& bearer : bearers) {
        auto result = post_json<Tokens>(*auth_, "/desktop/session", {}, bearer);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), kUnreachable);
    }
    EXPECT_TRUE(stub().requests().empty());
}

TEST_F(PostJsonTest, IgnoresProxiesFromTheEnvironment) {
    stub().set_script(route("/desktop/token", answer(200, tokens_body())));
    const char* variables[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
    // A client that obeyed any of these would go to port 9 on loopback instead of the stub, and
    // the call would fail.
    for (const char* variable : variables) setenv(variable, "http://127.0.0.1:9", 1);
    auto result = post_tokens();
    // Cleared before the result is checked, so that the variables do not reach later tests in the
    // same process.
    for (const char* variable : variables) unsetenv(variable);
    EXPECT_TRUE(result) << result.message();
}

TEST_F(PostJsonTest, AnUnreachableOrUntrustedServiceIsUnavailable) {
    HttpsStub other;
    other.set_script(route("/desktop/token", answer(200, tokens_body())));
    stub().set_script(route("/desktop/token", answer(200, tokens_body())));
    // Both stubs would answer with tokens, so a call that got through would pass. The second case
    // pairs this stub's origin with the anchor of `other`, so the certificate cannot be verified.
    const std::shared_ptr<Auth> cases[] = {
        auth_for("https://localhost:1", stub().trust_anchor().string()),
        auth_for(stub().origin(), other.trust_anchor().string()),
        auth_for(stub().origin(), ""),
    };
    for (const auto& auth : cases) {
        auto result = post_json<Tokens>(*auth, "/desktop/token", {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), kUnreachable);
    }
    // The certificate is checked in the TLS handshake, before any HTTP request is written, so a
    // refused one leaves nothing in the record.
    EXPECT_TRUE(stub().requests().empty());
}

// Eight threads make four calls each through one `Auth`, so 32 calls must pass and 32 requests
// must arrive. The threads share nothing else but the atomic counter.
TEST_F(PostJsonTest, OneClientServesSimultaneousCalls) {
    stub().set_script(route("/desktop/refresh", answer(200, tokens_body())));
    constexpr int kThreads = 8;
    constexpr int kCallsEach = 4;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int call = 0; call < kCallsEach; ++call) {
                if (post_json<Tokens>(*auth_, "/desktop/refresh", {{"refresh_token", kRefresh}})) ++passed;
            }
        });
    }
    // The threads hold references to `passed` and the fixture, so they must end before the count
    // is read and the test returns.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(passed.load(), kThreads * kCallsEach);
    EXPECT_EQ(stub().requests_to("/desktop/refresh").size(), static_cast<std::size_t>(kThreads * kCallsEach));
}

// No heap block that a call gives back holds a token of the answer, on every
// path through the body buffer, the reader and the record; nor does the revoke
// answer, which is only checked, when it echoes the tokens.
TEST_F(PostJsonTest, LeavesNoTokenOfTheAnswerInReleasedMemory) {
    struct Case {
        const char* name;
        json answer;
    };
    // Each case ends at another stage. In the third, a second `user_id` goes in right after the
    // opening brace. nlohmann::json writes keys in sorted order, so the reader meets the repeated
    // key only after it has read the access and refresh tokens. The cut at 3000 bytes falls in the
    // padding, when all three tokens have already arrived.
    const Case cases[] = {
        {"accepted", answer(200, tokens_body_of_size(4000))},
        {"unreadable", answer(200, tokens_body_of_size(4000) + "x")},
        {"refused half-way", answer(200, tokens_body().insert(1, R"("user_id":"u",)"))},
        {"too long", answer(200, tokens_body_of_size(20'000))},
        {"cut", answer(200, tokens_body_of_size(4000), {{"drop_after_bytes", 3000}})},
    };
    for (const auto& test_case : cases) {
        stub().set_script(route("/desktop/token", test_case.answer));
        // Begun after `set_script`, since building the script makes ordinary copies of the tokens
        // that are none of the call's doing.
        testing::ReleasedMemoryWatch watch{kAccess, kRefresh, kWeb};
        { auto result = post_tokens(); }
        // If no block had been released, the zero below would prove nothing. The result dies in
        // its own block above, so its release is counted too.
        EXPECT_GT(watch.blocks_released(), 0) << test_case.name;
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << test_case.name;
    }

    stub().set_script(route("/desktop/revoke", answer(200, tokens_body())));
    testing::ReleasedMemoryWatch watch{kAccess, kRefresh, kWeb};
    // The request carries "r" and not `kRefresh`, so a token found in released memory could come
    // only from the answer.
    EXPECT_TRUE(post_json<AnyJsonValue>(*auth_, "/desktop/revoke", {{"refresh_token", "r"}}));
    EXPECT_EQ(watch.blocks_holding_a_secret(), 0);
}

}  // namespace
}  // namespace morv
