#include "auth/auth.h"

#include <gtest/gtest.h>

#include "common/build_settings.h"

namespace morv {
namespace {

std::shared_ptr<Auth> make_auth() {
    auto auth = new_auth("/nonexistent/signed-out", AuthConfig{"https://localhost:18443", "", nullptr});
    if (!auth) ADD_FAILURE() << auth.message();
    return auth ? *auth : nullptr;
}

TEST(NewAuth, StartsSignedOutWithNothingHeld) {
    auto auth = make_auth();
    ASSERT_TRUE(auth);
    const AuthStatus status = auth_status_snapshot(*auth);
    EXPECT_EQ(status.phase, "signed_out");
    EXPECT_FALSE(status.user_id);
    EXPECT_EQ(status.message, "Войдите через системный браузер.");
    EXPECT_EQ(serialize_auth_status(status),
              R"({"phase":"signed_out","user_id":null,"message":"Войдите через системный браузер."})");
    {
        auto inner = auth->inner.lock();
        EXPECT_FALSE(inner->session);
        EXPECT_EQ(inner->access_expires_at, 0u);
    }
    EXPECT_EQ(auth->attempt.load(), 0u);
    EXPECT_FALSE(auth->gate.update_in_progress.load());
    EXPECT_EQ(auth->marker_path, "/nonexistent/signed-out");
    EXPECT_EQ(auth->origin, "https://localhost:18443");
}

TEST(NewAuth, UsesTheBuildsAccountServiceByDefault) {
    const AuthConfig config = default_auth_config();
    EXPECT_EQ(config.origin, "https://" + std::string(build::kAccountHost) + ":18443");
    EXPECT_EQ(config.trust_anchor_file, build::kTrustAnchorFile);
}

TEST(NewAuth, FailsWhenTheClientCannotBeBuilt) {
    auto auth = new_auth("/tmp/signed-out", AuthConfig{"https://localhost:18443", "/nonexistent/anchor.pem", nullptr});
    ASSERT_FALSE(auth);
    EXPECT_EQ(auth.message(), "HTTP client unavailable");
}

TEST(AuthStatusJson, WritesPhaseUserIdAndMessageInThatOrder) {
    struct Case {
        AuthStatus status;
        const char* json;
    };
    const Case cases[] = {
        {AuthStatus::signed_out("Вы вышли. Локальный кабинет закрыт."),
         R"({"phase":"signed_out","user_id":null,"message":"Вы вышли. Локальный кабинет закрыт."})"},
        {AuthStatus{"signing_in", "Ожидаем подтверждение входа…", std::nullopt},
         R"({"phase":"signing_in","user_id":null,"message":"Ожидаем подтверждение входа…"})"},
        {AuthStatus{"signed_in", "текст", "user-7"},
         R"({"phase":"signed_in","user_id":"user-7","message":"текст"})"},
        {AuthStatus::signed_out("a \"quoted\" \\ line\nend"),
         R"({"phase":"signed_out","user_id":null,"message":"a \"quoted\" \\ line\nend"})"},
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(serialize_auth_status(test_case.status), test_case.json);
    }
}

TEST(AuthStatusJson, SignedOutCarriesNoUserId) {
    const AuthStatus status = AuthStatus::signed_out("Кабинет закрыт. Войдите заново.");
    EXPECT_EQ(status.phase, "signed_out");
    EXPECT_EQ(status.message, "Кабинет закрыт. Войдите заново.");
    EXPECT_FALSE(status.user_id);
}

TEST(Generations, ANewGenerationMakesEveryOlderOneStale) {
    auto auth = make_auth();
    ASSERT_TRUE(auth);
    const std::uint64_t observed = current_generation(*auth);
    EXPECT_EQ(observed, 0u);
    EXPECT_TRUE(is_current_generation(*auth, observed));
    const std::uint64_t first = new_generation(*auth);
    EXPECT_EQ(first, 1u);
    EXPECT_FALSE(is_current_generation(*auth, observed));
    EXPECT_TRUE(is_current_generation(*auth, first));
    const std::uint64_t second = new_generation(*auth);
    EXPECT_EQ(second, 2u);
    EXPECT_FALSE(is_current_generation(*auth, first));
    EXPECT_EQ(current_generation(*auth), second);
}

TEST(AuthSnapshot, CopiesTheStatusUnderTheStateLock) {
    auto auth = make_auth();
    ASSERT_TRUE(auth);
    auth->inner.lock()->status = AuthStatus{"signed_in", "текст", "user-7"};
    const AuthStatus status = auth_status_snapshot(*auth);
    auth->inner.lock()->status = AuthStatus::signed_out("later");
    EXPECT_EQ(status, (AuthStatus{"signed_in", "текст", "user-7"}));
}

}  // namespace
}  // namespace morv
