// Pieces shared by the sign-in tests: token answers of the account service, the
// service's script, and a stand-in system browser that follows the authorize
// address to the loopback callback as a browser would after the service's
// redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/loopback_test_client.h"
#include "common/form_urlencoded.h"
#include "common/url.h"
#include "shell/testing/fake_app.h"

namespace morv::testing {

// A token answer that passes validate_tokens; each token is 43 times its letter.
inline nlohmann::json tokens_json(const std::string& user_id, char access, char refresh, char web) {
    return {{"user_id", user_id},
            {"access_token", std::string(43, access)},
            {"refresh_token", std::string(43, refresh)},
            {"web_session", std::string(43, web)},
            {"expires_in", 300},
            {"web_expires_in", 30},
            {"refresh_expires_in", 86'400}};
}

inline nlohmann::json answer(int status, const nlohmann::json& body) {
    return {{"status", status}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body.dump()}};
}

// The account service: a sign-in gives user-1's tokens "A…", "R…", "W…"; a
// refresh gives user-1's "B…", "S…", "X…"; a revoke is acknowledged.
inline nlohmann::json account_service_script() {
    return {{"routes",
             {{"/desktop/token", answer(200, tokens_json("user-1", 'A', 'R', 'W'))},
              {"/desktop/refresh", answer(200, tokens_json("user-1", 'B', 'S', 'X'))},
              {"/desktop/revoke", answer(200, {{"revoked", true}})}}}};
}

// What the program asked the browser to open.
struct AuthorizeRequest {
    std::string address;
    std::vector<FormPair> pairs;  // the decoded query, in order
    std::string redirect_uri;
    std::string state;
    std::uint16_t port = 0;  // of the redirect URI
};

// Plays the system browser for a FakeApp. For each address opened it asks
// `on_open` (on the opener's thread) whether the user completes the sign-in; if
// so, a thread of its own sends the callback request to the redirect URI with
// the state and the code, as the browser does after the service's redirect.
class TestBrowser {
public:
    using OnOpen = std::function<bool(const AuthorizeRequest&)>;
    static constexpr const char* kCode = "AuthorizationCodeAuthorizationCode_0123-456";

    explicit TestBrowser(FakeApp& app) : app_(app) {
        app_.set_browser([this](const std::string& url) { open(url); });
    }
    ~TestBrowser() {
        app_.set_browser({});
        for (std::thread& thread : threads_) thread.join();
    }
    TestBrowser(const TestBrowser&) = delete;
    TestBrowser& operator=(const TestBrowser&) = delete;

    void set_on_open(OnOpen on_open) {
        std::lock_guard lock(mutex_);
        on_open_ = std::move(on_open);
    }

    std::vector<AuthorizeRequest> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    // The listener's answers to the callback requests, in the order they came.
    std::vector<std::string> callback_answers() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    static std::string callback_request(const AuthorizeRequest& request, const std::string& code) {
        const std::string target = "/callback?" + serialise_form_urlencoded({{"state", request.state}, {"code", code}});
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(request.port) +
               "\r\nUser-Agent: test-browser\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
    }

    static AuthorizeRequest parse(const std::string& url) {
        AuthorizeRequest request{url, {}, {}, {}, 0};
        if (const auto parsed = parse_url(url); parsed && parsed->query()) {
            request.pairs = parse_form_urlencoded(*parsed->query());
        }
        for (const auto& [name, value] : request.pairs) {
            if (name == "redirect_uri") request.redirect_uri = value;
            if (name == "state") request.state = value;
        }
        if (const auto redirect = parse_url(request.redirect_uri); redirect && redirect->port_number()) {
            request.port = *redirect->port_number();
        }
        return request;
    }

private:
    void open(const std::string& url) {
        const AuthorizeRequest request = parse(url);
        OnOpen on_open;
        {
            std::lock_guard lock(mutex_);
            opened_.push_back(request);
            on_open = on_open_;
        }
        if (on_open && !on_open(request)) return;
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, request] {
            LoopbackTestClient client(request.port);
            const std::string received = client.send(callback_request(request, kCode)) ? client.receive_all() : "";
            std::lock_guard answered(mutex_);
            answers_.push_back(received);
        });
    }

    FakeApp& app_;
    mutable std::mutex mutex_;
    OnOpen on_open_;
    std::vector<AuthorizeRequest> opened_;
    std::vector<std::string> answers_;
    std::vector<std::thread> threads_;
};

}  // namespace morv::testing
