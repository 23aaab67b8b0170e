// Test support for the update channel: minisign keys and signatures made by the
// minisign tool, the plug-in settings of an enabled channel, and a fixture with a
// local HTTPS update server on 127.0.0.1, the shell's test double (target
// "windows-x86_64") and an update state pointed at that server.
// Failures of the tools or the server throw std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "https_stub.h"
#include "shell/app_context.h"
#include "shell/testing/fake_app.h"
#include "updates/update_state.h"

namespace morv::testing {

// A minisign key pair without a password, in a temporary folder of its own.
class MinisignKeys {
public:
    MinisignKeys();
    ~MinisignKeys();
    MinisignKeys(const MinisignKeys&) = delete;
    MinisignKeys& operator=(const MinisignKeys&) = delete;

    // The base64 text of the public-key file: the updater's `pubkey` setting.
    const std::string& pubkey_setting() const { return pubkey_setting_; }
    // The base64 text of the signature file that `minisign -S` writes for the
    // file, prehashed or (legacy) not, with the trusted comment.
    std::string sign_file(const std::filesystem::path& file, const std::string& trusted_comment,
                          bool legacy = false) const;
    std::string sign(std::span<const std::uint8_t> bytes, const std::string& trusted_comment,
                     bool legacy = false) const;
    // The same for `size` bytes of `fill`, as the local server's body_size and
    // fill make them, written through a file without holding them in memory.
    std::string sign_filled(std::size_t size, char fill, const std::string& trusted_comment) const;

private:
    std::filesystem::path dir_;
    std::string pubkey_setting_;
};

// The trusted comment that names the version, as a release signs it.
std::string version_comment(const std::string& version);

std::vector<std::uint8_t> random_bytes(std::size_t count);

// The plug-in settings of an enabled channel, as the build configures them.
nlohmann::json distribution_settings(const std::string& downloads_origin);
nlohmann::json updater_settings(const std::string& downloads_origin, const std::string& pubkey);
// A context with both entries and the package version 0.6.0.
AppContext update_channel_context(const std::string& downloads_origin, const std::string& pubkey);

// The channel settings of the build, pointed at the local server and its trust anchor.
UpdateChannelConfig local_channel_config(const HttpsStub& server);

// "/releases/{version}/MORV-Desktop-{version}-windows-x64-setup.exe"
std::string windows_package_path(const std::string& version);

// A manifest with notes, a date and one "windows-x86_64" entry.
nlohmann::json windows_manifest(const std::string& version, const std::string& url, const std::string& signature);

// An answer of the local server: status 200 with these bytes.
nlohmann::json bytes_answer(std::span<const std::uint8_t> bytes);

class UpdateChannelTest : public ::testing::Test {
protected:
    UpdateChannelTest();

    // Serves exactly these routes; every other path answers 404.
    void serve(const nlohmann::json& routes) { server.set_script({{"routes", routes}}); }
    // The manifest of `version`, signed package bytes and their address on the server.
    struct Published {
        std::string version;
        std::string url;
        std::vector<std::uint8_t> package;
        std::string signature;
    };
    Published signed_release(const std::string& version = "0.7.0", std::size_t size = 4096);
    // Serves the release's manifest and package.
    void publish(const Published& release);
    // Publishes a signed 0.7.0 and checks, so that the release is pending.
    Published check_offering_release();

    UpdateStatus status() { return update_status_snapshot(*state); }
    // The package the state keeps, if any.
    std::optional<FetchedBody> kept_package() { return state->inner.lock()->downloaded; }

    HttpsStub server;
    MinisignKeys keys;
    std::shared_ptr<FakeApp> app;
    std::shared_ptr<UpdateState> state;
};

}  // namespace morv::testing
