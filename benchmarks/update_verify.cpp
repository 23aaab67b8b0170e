// Download and verification of a package of the full size limit (256 MiB) from a
// local HTTPS update server, with a prehashed minisign signature made by the
// minisign tool.
//
// Figures:
//  - the time of the whole download (fetch and first verification);
//  - verification throughput of verify_update on the kept bytes, against
//    libsodium's own BLAKE2b-512 and Ed25519 verification of the same bytes, and
//    their ratio (goal: at least 0.8);
//  - the process's peak resident memory during download and verification, with
//    the peak reset just before (goal: at most the package size plus 64 MiB).
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "updates/update_test_support.h"
#include "updates/update_check.h"
#include "updates/update_download.h"

namespace {

using namespace morv;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr double kMiB = 1024.0 * 1024.0;

// A line of /proc/self/status such as "VmHWM:  1234 kB", in bytes.
double status_bytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return -1;
}

// Starts a new peak from the resident memory now.
bool reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

template <class Work>
double best_seconds(Work&& work) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        if (!work()) return -1;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

int run() {
    if (sodium_init() < 0) return 1;
    HttpsStub server;
    morv::testing::MinisignKeys keys;
    auto app = std::make_shared<morv::testing::FakeApp>(morv::testing::update_channel_context(server.origin(), keys.pubkey_setting()));
    app->updater().set_target("windows-x86_64");
    auto state = new_update_state(app->context(), morv::testing::local_channel_config(server));

    const std::string version = "0.7.0";
    const std::string path = morv::testing::windows_package_path(version);
    const std::string signature = keys.sign_filled(kPackageLimit, 'x', morv::testing::version_comment(version));
    server.set_script(
        {{"routes",
          {{std::string(kManifestPath),
            {{"status", 200}, {"body", morv::testing::windows_manifest(version, server.origin() + path, signature).dump()}}},
           {path, {{"status", 200}, {"body_size", kPackageLimit}, {"fill", "x"}}}}}});
    if (Status checked = run_update_check(*state, app); !checked) {
        std::fprintf(stderr, "check failed: %s\n", checked.message().c_str());
        return 1;
    }

    const double resident_before = status_bytes("VmRSS");
    const bool peak_reset = reset_peak_memory();
    const auto download_start = Clock::now();
    if (Status downloaded = run_update_download(*state); !downloaded) {
        std::fprintf(stderr, "download failed: %s\n", downloaded.message().c_str());
        return 1;
    }
    const double download_seconds = std::chrono::duration<double>(Clock::now() - download_start).count();

    UpdateRecord record = *state->inner.lock()->pending;
    const FetchedBody package = std::move(*state->inner.lock()->downloaded);
    const double ours = best_seconds([&] { return verify_update(record, package); });
    const double peak = status_bytes("VmHWM");

    const auto key = read_minisign_public_key(keys.pubkey_setting());
    const auto parsed = read_minisign_signature(signature);
    if (!key || !parsed) return 1;
    const double baseline = best_seconds([&] {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, package.data(), package.size(), nullptr, 0);
        return crypto_sign_verify_detached(parsed->signature.data(), digest, sizeof digest, key->key.data()) == 0;
    });
    if (ours < 0 || baseline < 0) {
        std::fprintf(stderr, "verification failed\n");
        return 1;
    }

    const double size_mib = static_cast<double>(package.size()) / kMiB;
    std::printf("update_verify: package %.0f MiB, download and first verification %.2f s (%.0f MiB/s)\n", size_mib,
                download_seconds, size_mib / download_seconds);
    std::printf("update_verify: verify_update %.0f MiB/s, libsodium BLAKE2b-512 + Ed25519 %.0f MiB/s, ratio %.2f "
                "(goal >= 0.80), best of %d\n",
                size_mib / ours, size_mib / baseline, baseline / ours, kRounds);
    if (peak_reset) {
        std::printf("update_verify: peak resident memory during download and verification %.1f MiB "
                    "(resident before %.1f MiB; goal <= package + 64 MiB = %.0f MiB)\n",
                    peak / kMiB, resident_before / kMiB, size_mib + 64);
    } else {
        std::printf("update_verify: peak resident memory of the process %.1f MiB (the peak could not be reset)\n",
                    peak / kMiB);
    }
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update_verify: %s\n", error.what());
        return 1;
    }
}
