/*
 * Drives fetch_limited against a local HTTPS stub and checks which of its outcomes comes back: a
 * body, nothing, or one of the failure messages. A test scripts the stub's answer for "/file",
 * fetches it through the fixture or directly with other settings, and hands the result to
 * expect_outcome. Where it matters that a request was never made, the test also asks the stub's
 * request log. The script has to be set before the fetch that relies on it.
 */
#include "updates/bounded_fetch.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "common/build_settings.h"
#include "https_stub.h"

namespace morv {
namespace {

// Body sizes in the table below derive from this: 1000 bytes just fit, 1001 are one too many, and
// 50 * kLimit gives 50,000.
constexpr std::size_t kLimit = 1000;
// These messages are compared in full, so a change of wording in fetch_limited has to be repeated
// here.
constexpr const char* kUnreachable = "Сервер обновлений недоступен.";
constexpr const char* kInvalidAnswer = "Недопустимый ответ сервера обновлений.";
constexpr const char* kInterrupted = "Загрузка прервана. Повторите позже.";
constexpr const char* kTooLarge = "Пакет обновления превышает допустимый размер.";

// What a fetch is expected to give: a body of this many bytes, nothing, or a message.
struct Expected {
    // Counts only while `message` is null. No value then stands for the 204 outcome, which is not
    // the same as a size of 0, an empty body of a 200 answer.
    std::optional<std::size_t> body_size;
    const char* message = nullptr;
};
Expected body_of(std::size_t size) { return {size, nullptr}; }
Expected nothing() { return {std::nullopt, nullptr}; }
Expected failure(const char* message) { return {std::nullopt, message}; }

// The ASSERT macros return from this helper alone, so after a failed case the calling test goes on
// with its next one.
void expect_outcome(const Result<std::optional<FetchedBody>>& fetched, const Expected& expected) {
    if (expected.message != nullptr) {
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.message(), expected.message);
    } else if (expected.body_size) {
        ASSERT_TRUE(fetched) << fetched.message();
        // The result has two layers: the outer one tells whether the fetch succeeded, the inner
        // one whether there is a body. Both must hold before the size may be read.
        ASSERT_TRUE(*fetched);
        EXPECT_EQ((*fetched)->size(), *expected.body_size);
    } else {
        ASSERT_TRUE(fetched) << fetched.message();
        EXPECT_FALSE(*fetched);
    }
}

class BoundedFetchTest : public ::testing::Test {
protected:
    void serve(const nlohmann::json& answer) { server.set_script({{"routes", {{"/file", answer}}}}); }
    Result<std::optional<FetchedBody>> fetch(std::size_t limit = kLimit) {
        return fetch_limited(server.origin() + "/file", limit, settings);
    }

    HttpsStub server;
    // Has to stay below `server`: members are initialised in the order of their declaration, and
    // this one asks the running stub for its certificate file. The time-outs keep their defaults.
    FetchSettings settings{server.trust_anchor().string()};
};

TEST_F(BoundedFetchTest, GivesTheBodyOfA2xxAnswerWithinTheLimit) {
    server.set_script({{"routes", {{"/file", {{"status", 200}, {"body_base64", "AAECA/8="}}}}}});
    const auto fetched = fetch();
    ASSERT_TRUE(fetched) << fetched.message();
    ASSERT_TRUE(*fetched);
    // The expected bytes include 0x00 and 0xff, so a body cut at a zero byte or handled as text
    // would not compare equal.
    EXPECT_EQ(**fetched, (FetchedBody{0x00, 0x01, 0x02, 0x03, 0xff}));
    const auto requests = server.requests_to("/file");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // Any header besides these two fails the test, for example a User-Agent. The names are
    // compared with their exact case.
    for (const auto& [name, value] : requests[0].headers) {
        EXPECT_TRUE(name == "Host" || name == "Accept") << name << ": " << value;
    }
}

TEST_F(BoundedFetchTest, JudgesStatusLengthAndBody) {
    struct Case {
        const char* what;
        nlohmann::json answer;
        Expected expected;
    };
    // The rows pin down the order of the checks. A 204 that declares 5000 bytes still gives
    // nothing, so the status is judged before the length. A body of 1001 bytes fails as an invalid
    // answer when its length is declared, but as too large when it is chunked, because then the
    // excess shows only while reading.
    const Case cases[] = {
        {"204", {{"status", 204}}, nothing()},
        {"204 with its own length header", {{"status", 204}, {"headers", {{"Content-Length", "5000"}}}}, nothing()},
        {"200 empty", {{"status", 200}}, body_of(0)},
        {"201", {{"status", 201}, {"body", "x"}}, body_of(1)},
        {"299", {{"status", 299}, {"body", "xy"}}, body_of(2)},
        {"exactly the limit", {{"status", 200}, {"body_size", kLimit}}, body_of(kLimit)},
        {"exactly the limit, chunked", {{"status", 200}, {"body_size", kLimit}, {"framing", "chunked"}}, body_of(kLimit)},
        {"exactly the limit, up to the close", {{"status", 200}, {"body_size", kLimit}, {"framing", "close"}},
         body_of(kLimit)},
        {"one byte over, chunked", {{"status", 200}, {"body_size", kLimit + 1}, {"framing", "chunked"}},
         failure(kTooLarge)},
        {"far over, up to the close", {{"status", 200}, {"body_size", 50 * kLimit}, {"framing", "close"}},
         failure(kTooLarge)},
        {"declared one byte over", {{"status", 200}, {"body_size", kLimit + 1}}, failure(kInvalidAnswer)},
        // A declared length that the body never fills: refused at the headers, not
        // after a body read that would end too early.
        {"declared over, body never sent",
         {{"status", 200}, {"headers", {{"Content-Length", std::to_string(kLimit + 1)}}}, {"framing", "close"}},
         failure(kInvalidAnswer)},
        {"301", {{"status", 301}, {"headers", {{"Location", "/elsewhere"}}}}, failure(kInvalidAnswer)},
        {"302", {{"status", 302}, {"headers", {{"Location", "/elsewhere"}}}}, failure(kInvalidAnswer)},
        {"304", {{"status", 304}}, failure(kInvalidAnswer)},
        {"404", {{"status", 404}, {"body", "missing"}}, failure(kInvalidAnswer)},
        {"500", {{"status", 500}}, failure(kInvalidAnswer)},
        {"cut mid-body", {{"status", 200}, {"body_size", 800}, {"drop_after_bytes", 300}}, failure(kInterrupted)},
        {"shorter than declared",
         {{"status", 200}, {"headers", {{"Content-Length", "900"}}}, {"body_size", 100}, {"framing", "close"}},
         failure(kInterrupted)},
        {"cut before the status line", {{"status", 200}, {"drop_before_status", true}}, failure(kUnreachable)},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        serve(test_case.answer);
        expect_outcome(fetch(), test_case.expected);
    }
}

TEST_F(BoundedFetchTest, NeverFollowsARedirect) {
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        // The target is on the same trusted origin and would answer 200, so a client that followed
        // the redirect would succeed and fail this test.
        server.set_script({{"routes",
                            {{"/file", {{"status", status}, {"headers", {{"Location", server.origin() + "/target"}}}}},
                             {"/target", {{"status", 200}, {"body", "followed"}}}}}});
        // Empties the log in each round, so that the check below sees only the requests for the
        // current status.
        server.clear_requests();
        expect_outcome(fetch(), failure(kInvalidAnswer));
        EXPECT_TRUE(server.requests_to("/target").empty());
    }
}

TEST_F(BoundedFetchTest, SpeaksOnlyHttpsToATrustedServer) {
    // The route exists and would answer 200, so the failures below come from the address or the
    // settings.
    serve({{"status", 200}, {"body", "x"}});
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/file";
    expect_outcome(fetch_limited(plain, kLimit, settings), failure(kUnreachable));
    expect_outcome(fetch_limited("ftp://127.0.0.1/file", kLimit, settings), failure(kUnreachable));
    // Default settings carry no extra trust anchor, so the stub's certificate is not accepted and
    // the handshake fails before a request is sent.
    expect_outcome(fetch_limited(server.origin() + "/file", kLimit, FetchSettings{}), failure(kUnreachable));
    expect_outcome(fetch_limited("https://127.0.0.1:1/file", kLimit, settings), failure(kUnreachable));
    expect_outcome(fetch_limited("not an address", kLimit, settings), failure(kUnreachable));
    // One check covers all five fetches, since the log is not cleared between them.
    EXPECT_TRUE(server.requests_to("/file").empty());
}

TEST_F(BoundedFetchTest, NeedsAReadableTrustAnchor) {
    serve({{"status", 200}, {"body", "x"}});
    // An anchor that cannot be read must stop the fetch with the client's message; falling back to
    // the system's certificates would give the unreachable message instead.
    expect_outcome(fetch_limited(server.origin() + "/file", kLimit, FetchSettings{"/nonexistent/anchor.pem"}),
                   failure("Клиент обновлений недоступен."));
    EXPECT_TRUE(server.requests_to("/file").empty());
}

TEST_F(BoundedFetchTest, IgnoresProxiesFromTheEnvironment) {
    serve({{"status", 200}, {"body", "direct"}});
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        // Nothing is expected to listen on port 1, so a client that used one of these proxies
        // could not get the body.
        setenv(name, "http://127.0.0.1:1", 1);
    }
    const auto fetched = fetch();
    // The environment belongs to the whole process, so the variables are removed before the result
    // is judged and do not reach later tests.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    expect_outcome(fetched, body_of(6));
}

TEST_F(BoundedFetchTest, TimesOutTheWholeExchange) {
    // The same time-out gives two messages, depending on how far the exchange got. In the first
    // fetch it expires before the status line, so the server counts as unreachable. In the second
    // the headers and 100 of 500 bytes arrive before the pause, so the download counts as
    // interrupted.
    settings.total_timeout = std::chrono::milliseconds(1000);
    serve({{"status", 200}, {"delay_before_status", 3}, {"body", "late"}});
    expect_outcome(fetch(), failure(kUnreachable));
    serve({{"status", 200}, {"body_size", 500}, {"pause_after_bytes", 100}, {"pause_seconds", 3}});
    expect_outcome(fetch(), failure(kInterrupted));
}

// A plain TEST without the fixture, as no server is needed.
TEST(BoundedFetchSettings, UseTheBuildsTrustAnchorAndTheChannelsTimeOuts) {
    const FetchSettings settings = default_fetch_settings();
    EXPECT_EQ(settings.trust_anchor_file, build::kTrustAnchorFile);
    EXPECT_EQ(settings.total_timeout, std::chrono::seconds(120));
    EXPECT_EQ(settings.connect_timeout, std::chrono::seconds(10));
}

}  // namespace
}  // namespace morv
