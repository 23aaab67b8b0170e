// Pieces shared by the watchdog and cabinet re-open tests: a local account
// service, an Auth on a manual clock, a signed-in session with its cabinet, and
// what the service, the store and the notifications saw.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/auth.h"
#include "auth/login_test_support.h"
#include "auth/session_cookie.h"
#include "auth/sign_out_test_support.h"
#include "auth/stored_session.h"
#include "common/manual_clock.h"
#include "desktop/notification_state.h"
#include "https_stub.h"
#include "shell/testing/fake_app.h"

namespace morv::testing {

// Letters of the tokens: the signed-in session has "A…", "R…", "W…"; a refresh
// answers "B…", "S…", "X…"; every renewal answers the web session "V…".
inline const std::string kLiveAccess(43, 'A');
inline const std::string kLiveRefresh(43, 'R');
inline const std::string kRefreshedAccess(43, 'B');
inline const std::string kRefreshedRefresh(43, 'S');
inline const std::string kRefreshedWeb(43, 'X');
inline const std::string kRenewedWeb(43, 'V');

inline nlohmann::json web_session_json(const std::string& user_id, const std::string& web_session,
                                       int web_expires_in = 30) {
    return {{"user_id", user_id}, {"web_session", web_session}, {"web_expires_in", web_expires_in}};
}

inline nlohmann::json dropped() { return {{"drop_before_status", true}}; }

inline nlohmann::json delayed(nlohmann::json answer, double seconds) {
    answer["delay_before_status"] = seconds;
    return answer;
}

class CabinetSessionTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "user-1";

    CabinetSessionTest() { app->states().add(notifications); }

    // The routes of the service as they stand, with one route replaced.
    void route(const std::string& path, const nlohmann::json& answer) {
        routes[path] = answer;
        stub.set_script({{"routes", routes}});
    }

    // user-1 signed in with "A…", "R…", "W…", its access token living `expires_in`
    // seconds from now, the session stored and the cabinet open.
    void sign_in(std::uint64_t expires_in = 300, bool cabinet_visible = true) {
        Session session = test_session(kUser, 'A', 'R');
        session.expires_in = expires_in;
        ASSERT_TRUE(store_session(*auth, app->credential_store(), session).ok());
        {
            auto inner = auth->inner.lock();
            inner->status = AuthStatus{"signed_in", "signed in", std::string(kUser)};
            inner->access_expires_at = clock.unix_now() + expires_in;
            inner->session = std::move(session);
        }
        cabinet = app->add_window("cabinet", cabinet_visible);
    }

    // user-1 signed in afresh for the next case of a table: the last case's
    // cabinet destroyed, the requests and notices of earlier cases forgotten.
    void sign_in_afresh(std::uint64_t expires_in = 300, bool cabinet_visible = true) {
        if (cabinet) (void)cabinet->destroy();
        stub.clear_requests();
        notifications->lock()->recent.clear();
        sign_in(expires_in, cabinet_visible);
    }

    // Ended by an operation that ran under `generation`: signed out with the
    // reason as message, the session, the stored credential and the cabinet gone,
    // resume blocked and every older operation superseded.
    void expect_session_ended(std::string_view reason, std::uint64_t generation) {
        EXPECT_EQ(status(), AuthStatus::signed_out(std::string(reason)));
        EXPECT_EQ(live_access_token(), std::nullopt);
        EXPECT_EQ(stored_secret(), std::nullopt);
        EXPECT_TRUE(marker_exists(*auth));
        if (cabinet) {
            EXPECT_TRUE(cabinet->destroyed());
        }
        EXPECT_EQ(current_generation(*auth), generation + 1);
    }

    AuthStatus status() { return auth_status_snapshot(*auth); }

    std::optional<std::string> live_access_token() {
        auto inner = auth->inner.lock();
        if (!inner->session) return std::nullopt;
        return std::string(inner->session->access_token.view());
    }

    std::optional<std::string> stored_secret() {
        return app->credential_store().secret(kCredentialService, kCredentialAccount);
    }

    std::vector<std::string> request_paths() {
        std::vector<std::string> paths;
        for (const StubRequest& request : stub.requests()) paths.push_back(request.path);
        return paths;
    }

    // Each revoke request as "<refresh token> <bearer or ->".
    std::vector<std::string> revokes() {
        std::vector<std::string> seen;
        for (const StubRequest& request : stub.requests_to("/desktop/revoke")) {
            seen.push_back(request.json_body().value("refresh_token", "") + " " +
                           request.header("Authorization").value_or("-"));
        }
        return seen;
    }

    // The web-session cookie in the cabinet's jar, if any.
    std::optional<std::string> cabinet_cookie() const {
        for (const Cookie& cookie : cabinet->cookie_jar()) {
            if (cookie.name == kSessionCookieName) return cookie.value;
        }
        return std::nullopt;
    }

    // The keys of the notifications let through, oldest first.
    std::vector<std::string> notice_keys() {
        std::vector<std::string> keys;
        for (const RecentNotification& recent : notifications->lock()->recent) keys.push_back(recent.key);
        return keys;
    }

    // Runs `operation` on a thread of its own; once the service has received a
    // request to `path`, runs `meanwhile` on this thread, then waits for the
    // operation to end. The answer to `path` should be delayed.
    void while_request_pending(const std::string& path, const std::function<void()>& operation,
                               const std::function<void()>& meanwhile) {
        auto running = std::async(std::launch::async, operation);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stub.requests_to(path).empty()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no request to " + path);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        meanwhile();
        running.get();
    }

    TempFolder folder;
    nlohmann::json routes = {
        {"/desktop/session", answer(200, web_session_json(kUser, kRenewedWeb))},
        {"/desktop/refresh", answer(200, tokens_json(kUser, 'B', 'S', 'X'))},
        {"/desktop/revoke", answer(200, {{"revoked", true}})},
    };
    HttpsStub stub{nlohmann::json{{"routes", routes}}};
    ManualClock clock;
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(AppContext{}, folder.path() / "data");
    std::shared_ptr<Auth> auth = [this] {
        auto made = new_auth(folder.path() / "data" / "signed-out",
                             AuthConfig{stub.origin(), stub.trust_anchor().string(), &clock});
        if (!made) throw std::runtime_error(made.message());
        return *made;
    }();
    std::shared_ptr<NotificationState> notifications =
        std::make_shared<NotificationState>(folder.path() / "data" / "notifications", true, clock);
    std::shared_ptr<FakeWindow> cabinet;
};

}  // namespace morv::testing
