/*
 * Runs a Python HTTPS server as a child process and steers it from the test. Construction makes a
 * temporary folder, creates a certificate there unless one is given, writes the script file,
 * starts the server and waits for the port it prints. After that, scripts and recorded requests
 * travel over HTTPS through control addresses on the same server. Stopping ends the process before
 * its folder is removed, both on destruction and when construction fails half-way.
 */
#include "https_stub.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "child_process.h"

namespace morv {
namespace {

// Limits each wait for output, not the whole start.
constexpr int kStartTimeoutMs = 10000;

std::runtime_error stub_error(const std::string& what) { return std::runtime_error("https stub: " + what); }

std::filesystem::path make_temp_dir() {
    // mkdtemp overwrites the six X characters in place, so `pattern` is the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "morv-stub.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw stub_error("cannot make a temporary folder");
    return pattern;
}

// The first line that the server prints: its port.
std::uint16_t read_port(int fd) {
    std::string line;
    // A pipe may deliver the line in pieces, so reading goes on until the newline has arrived.
    while (line.find('\n') == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kStartTimeoutMs) != 1) throw stub_error("no port announced");
        char buffer[64];
        ssize_t count = read(fd, buffer, sizeof buffer);
        // A count of 0 is the end of the pipe, seen only when no process holds its write end any
        // more.
        if (count <= 0) throw stub_error("server ended before announcing its port");
        line.append(buffer, static_cast<std::size_t>(count));
    }
    int port = std::stoi(line);
    if (port <= 0 || port > 65535) throw stub_error("bad port " + line);
    return static_cast<std::uint16_t>(port);
}

// curl treats any return value other than the number of bytes offered as an error and aborts the
// transfer.
std::size_t append_to_string(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::string decode_base64(const std::string& text) {
    // Decoded bytes never outnumber the base64 characters ("YWJj" gives 3 from 4), so this size
    // suffices until the real length is known.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.c_str(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw stub_error("bad base64 in a recorded request");
    }
    bytes.resize(length);
    return bytes;
}

// Texts of different length are unequal because both ends are passed. The casts matter because
// tolower is undefined for negative char values.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// With repeated headers the first one wins; the others can be read from `headers`.
std::optional<std::string> StubRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

// Throws nlohmann's parse error when the body is not JSON, an empty body included.
nlohmann::json StubRequest::json_body() const { return nlohmann::json::parse(body); }

HttpsStub::HttpsStub(const nlohmann::json& script, std::optional<StubCertificate> certificate)
    : dir_(make_temp_dir()),
      trust_anchor_(certificate ? certificate->certificate : dir_ / "server.pem"),
      key_(certificate ? certificate->key : dir_ / "server.key") {
    // C++ runs no destructor for an object whose constructor throws, so the process, pipe and
    // folder must be released here.
    try {
        if (!certificate) {
            run_child_to_success({"/bin/bash", std::string(MORV_TEST_SUPPORT_DIR) + "/make_test_cert.sh", dir_.string()});
        }
        start(script);
    } catch (...) {
        stop();
        throw;
    }
    // Uses the name localhost, so a certificate passed in by the caller has to be valid for that
    // name.
    origin_ = "https://localhost:" + std::to_string(port_);
}

HttpsStub::~HttpsStub() { stop(); }

void HttpsStub::start(const nlohmann::json& script) {
    const auto script_file = dir_ / "script.json";
    std::FILE* file = std::fopen(script_file.c_str(), "w");
    if (file == nullptr) throw stub_error("cannot write the script");
    const std::string text = script.dump();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports errors from the final flush.
    if (std::fclose(file) != 0 || !written) throw stub_error("cannot write the script");

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw stub_error("cannot make a pipe");
    stdout_fd_ = pipe_fds[0];
    try {
        pid_ = start_child({MORV_TEST_PYTHON, std::string(MORV_TEST_SUPPORT_DIR) + "/https_stub.py", "--cert",
                            trust_anchor_.string(), "--key", key_.string(), "--script", script_file.string()},
                           pipe_fds[1]);
    } catch (...) {
        close(pipe_fds[1]);
        throw;
    }
    // The parent must give up its write end, or read_port would never see the pipe close when the
    // server dies early.
    close(pipe_fds[1]);
    port_ = read_port(stdout_fd_);
}

// Copes with a server that was only partly started: pid and descriptor are tested first and reset
// to -1 once released.
void HttpsStub::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child and ensures that it has ended before its folder goes.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (stdout_fd_ >= 0) {
        close(stdout_fd_);
        stdout_fd_ = -1;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor or
    // replacing the constructor's exception.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string HttpsStub::control(const std::string& method, const std::string& command, const std::string& body) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw stub_error("no curl handle");
    const std::string url = origin_ + "/__control/" + command;
    std::string answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, trust_anchor_.c_str());
    // An empty proxy overrides proxy variables in the environment, so the request goes straight to
    // the local server.
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &append_to_string);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    if (method == "POST") {
        // curl does not copy these bytes, so `body` must outlive the transfer. The explicit size
        // keeps zero bytes within it intact.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    const CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Integer division accepts the whole 2xx range: 204 gives 2, 404 gives 4.
    if (code != CURLE_OK || status / 100 != 2) {
        throw stub_error(method + " " + url + ": " + curl_easy_strerror(code) + ", status " + std::to_string(status));
    }
    return answer;
}

void HttpsStub::set_script(const nlohmann::json& script) { control("POST", "script", script.dump()); }

void HttpsStub::clear_requests() { control("POST", "clear", ""); }

std::vector<StubRequest> HttpsStub::requests() {
    std::vector<StubRequest> result;
    for (const auto& item : nlohmann::json::parse(control("GET", "requests", ""))) {
        // Bodies travel as base64 because JSON text cannot carry arbitrary bytes.
        StubRequest request{item.at("method"), item.at("path"), {}, decode_base64(item.at("body_base64"))};
        for (const auto& pair : item.at("headers")) request.headers.emplace_back(pair.at(0), pair.at(1));
        result.push_back(std::move(request));
    }
    return result;
}

std::vector<StubRequest> HttpsStub::requests_to(std::string_view path) {
    std::vector<StubRequest> result;
    for (auto& request : requests()) {
        // Ignores the query: "/a?x=1" is compared as "/a". Without a "?" find gives npos and the
        // whole path is kept.
        if (std::string_view(request.path).substr(0, request.path.find('?')) == path) result.push_back(std::move(request));
    }
    return result;
}

}  // namespace morv
