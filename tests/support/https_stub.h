// A scriptable HTTPS server on 127.0.0.1 for tests (https_stub.py), with a
// certificate made for the run, or a given one, that is its own trust anchor.
//
// Scripts are the JSON objects that https_stub.py documents:
//   {"routes": {"/desktop/token": {"status": 200, "body": "..."}}}
// Failures to start or to reach the server throw std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace morv {

// One request as the server received it.
struct StubRequest {
    std::string method;
    std::string path;  // with its query
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
    nlohmann::json json_body() const;
};

// A certificate of the server and its private key, both PEM files.
struct StubCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class HttpsStub {
public:
    // Without a certificate the server makes one for the run.
    explicit HttpsStub(const nlohmann::json& script = nlohmann::json::object(),
                       std::optional<StubCertificate> certificate = std::nullopt);
    ~HttpsStub();
    HttpsStub(const HttpsStub&) = delete;
    HttpsStub& operator=(const HttpsStub&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://localhost:PORT"
    const std::string& origin() const { return origin_; }
    // PEM file of the server's certificate, which is also its trust anchor.
    const std::filesystem::path& trust_anchor() const { return trust_anchor_; }

    // Replaces the whole script.
    void set_script(const nlohmann::json& script);
    // Every request served so far, control requests excluded.
    std::vector<StubRequest> requests();
    // The requests whose path (query excluded) equals the given one.
    std::vector<StubRequest> requests_to(std::string_view path);
    void clear_requests();

private:
    void start(const nlohmann::json& script);
    void stop();
    std::string control(const std::string& method, const std::string& command, const std::string& body);

    std::filesystem::path dir_;
    std::filesystem::path trust_anchor_;
    std::filesystem::path key_;
    int pid_ = -1;
    int stdout_fd_ = -1;
    std::uint16_t port_ = 0;
    std::string origin_;
};

}  // namespace morv
