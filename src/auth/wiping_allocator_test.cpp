// Runs with its own main, which hands libcurl and OpenSSL the wiping functions
// before anything else runs, as the program's main does. Linked with the
// released-memory watch on free and realloc, so the blocks that the two
// libraries give back are seen as well as the program's own.
#include "auth/wiping_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "auth/post_json.h"
#include "https_stub.h"
#include "released_memory.h"

namespace morv {
namespace {

using nlohmann::json;

WipingAllocators installed_at_start;

const std::string kCode = "79O8SOD1JAG76cb-IA3t9qXUbLpCA78GTV2sKfPr1_M";
const std::string kAccess = "aCCess0token0of0the0service0for0the0tests00";
const std::string kRefresh = "reFResh0token0of0the0service0for0the0tests0";
const std::string kWeb = "weBSession0of0the0service0for0the0tests0000";

TEST(WipingAllocators, AreTakenByBothLibrariesWhenInstalledFirst) {
    EXPECT_TRUE(installed_at_start.tls_layer);
    EXPECT_TRUE(installed_at_start.http_layer);
}

// The watch itself sees a block that plain free releases with a secret in it.
TEST(WipingAllocators, WatchSeesASecretThatPlainFreeLeaves) {
    testing::ReleasedMemoryWatch watch{kCode};
    std::free(::strdup(kCode.c_str()));
    EXPECT_EQ(watch.blocks_holding_a_secret(), 1);
}

// Every way a block leaves the functions: each releases the blocks it should,
// and none of them with the secret still in it.
TEST(WipingAllocators, ReleaseEveryBlockWiped) {
    const auto with_secret = [](std::size_t size) {
        auto* block = static_cast<char*>(wiping_malloc(size));
        std::memcpy(block, kCode.c_str(), kCode.size() + 1);
        return block;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        long released;
    };
    const Case cases[] = {
        {"free", [&] { wiping_free(with_secret(64)); }, 1},
        {"free of nothing", [] { wiping_free(nullptr); }, 0},
        {"realloc that moves",
         [&] {
             char* grown = static_cast<char*>(wiping_realloc(with_secret(64), 1 << 20));
             EXPECT_EQ(std::string_view(grown), kCode);
             wiping_free(grown);
         },
         2},
        {"realloc that shrinks in place",
         [&] {
             char* block = with_secret(4096);
             char* shrunk = static_cast<char*>(wiping_realloc(block, 64));
             EXPECT_EQ(shrunk, block);
             EXPECT_EQ(std::string_view(shrunk), kCode);
             wiping_free(shrunk);
         },
         1},
        {"realloc to nothing", [&] { EXPECT_EQ(wiping_realloc(with_secret(64), 0), nullptr); }, 1},
        {"strdup", [] { wiping_free(wiping_strdup(kCode.c_str())); }, 1},
        {"calloc",
         [] {
             auto* block = static_cast<char*>(wiping_calloc(8, 16));
             EXPECT_EQ(block[127], 0);
             std::memcpy(block, kCode.data(), kCode.size());
             wiping_free(block);
         },
         1},
    };
    for (const Case& test_case : cases) {
        testing::ReleasedMemoryWatch watch{kCode};
        test_case.run();
        EXPECT_EQ(watch.blocks_released(), test_case.released) << test_case.name;
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << test_case.name;
    }
}

std::string tokens_body() {
    return json{{"user_id", "user-1"},    {"access_token", kAccess}, {"refresh_token", kRefresh},
                {"web_session", kWeb},    {"expires_in", 300},       {"web_expires_in", 30},
                {"refresh_expires_in", 600}}
        .dump();
}

json answer(const std::string& body) {
    return {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body}};
}

// Real exchanges with the local account service: the token exchange, a refresh,
// the web session and a revoke whose answer echoes the tokens. Everything the
// HTTP and TLS layers gave back while the exchange ran and its client was torn
// down is watched, the connection's buffers included.
TEST(WipingAllocators, LeaveNoSecretOfAnExchangeInBlocksTheLibrariesRelease) {
    const json web_session = {{"user_id", "user-1"}, {"web_session", kWeb}, {"web_expires_in", 30}};
    HttpsStub stub(json{{"routes",
                         {{"/desktop/token", answer(tokens_body())},
                          {"/desktop/refresh", answer(tokens_body())},
                          {"/desktop/session", answer(web_session.dump())},
                          {"/desktop/revoke", answer(tokens_body())}}}});
    struct Case {
        const char* name;
        std::function<bool(const Auth&)> exchange;
    };
    const Case cases[] = {
        {"token", [](const Auth& auth) {
             return post_json<Tokens>(auth, "/desktop/token", {{"code", kCode}, {"code_verifier", kCode}}).ok();
         }},
        {"refresh", [](const Auth& auth) {
             return post_json<Tokens>(auth, "/desktop/refresh", {{"refresh_token", kRefresh}}).ok();
         }},
        {"web session", [](const Auth& auth) {
             return post_json<WebSession>(auth, "/desktop/session", {}, kAccess).ok();
         }},
        {"revoke", [](const Auth& auth) {
             return post_json<AnyJsonValue>(auth, "/desktop/revoke", {{"refresh_token", kRefresh}}, kAccess).ok();
         }},
    };
    for (const Case& test_case : cases) {
        testing::ReleasedMemoryWatch watch{kCode, kAccess, kRefresh, kWeb};
        {
            auto auth = new_auth("/nonexistent/signed-out",
                                 AuthConfig{stub.origin(), stub.trust_anchor().string(), nullptr});
            ASSERT_TRUE(auth) << auth.message();
            EXPECT_TRUE(test_case.exchange(**auth)) << test_case.name;
        }
        EXPECT_GT(watch.blocks_released(), 0) << test_case.name;
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << test_case.name;
    }
}

}  // namespace
}  // namespace morv

int main(int argc, char** argv) {
    morv::installed_at_start = morv::install_wiping_allocators();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
