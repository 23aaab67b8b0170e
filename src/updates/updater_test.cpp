/*
 * Tests the updater from its settings to the installer step, with real minisign keys but without a
 * server or a real installer. The first fixture builds updaters from JSON settings and feeds them
 * manifests; the second makes update records directly, so that verification can be tried with
 * versions and signatures a manifest would not lead to. Many checks look through two layers: a
 * Result that tells failure from success, and inside it an optional that is empty when there is
 * nothing to offer.
 */
#include "updates/updater.h"

#include <gtest/gtest.h>

#include "shell/testing/fake_updater_platform.h"
#include "updates/update_test_support.h"

namespace morv {
namespace {

using testing::MinisignKeys;

// Nothing here connects to this address; it is only put into settings and manifests and parsed.
constexpr const char* kOrigin = "https://downloads.morv.example";
constexpr const char* kUrl = "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe";

class UpdaterTest : public ::testing::Test {
protected:
    // The defaults describe a build that succeeds, so a test passes only the value it wants to
    // vary.
    Result<Updater> build(const nlohmann::json& entry, std::string target = "windows-x86_64",
                          std::string running = "0.6.0") {
        // The builder keeps a pointer to `entry`. Building within the same expression means that
        // even a temporary passed by the caller is still alive.
        return UpdaterBuilder(&entry, std::move(running)).target(std::move(target)).build();
    }

    // Must stay declared before `settings`, whose initialiser reads the public key from it.
    MinisignKeys keys;
    const nlohmann::json settings = testing::updater_settings(kOrigin, keys.pubkey_setting());
};

TEST_F(UpdaterTest, BuildsOnlyFromUsableSettings) {
    EXPECT_TRUE(build(settings));
    // Target and running version default to usable values, so each row spoils one thing and its
    // refusal can be traced to that.
    struct Case {
        const char* what;
        nlohmann::json settings;
        std::string target = "windows-x86_64";
        std::string running = "0.6.0";
    };
    // Works on a copy and replaces one top-level key, which leaves the fixture's settings usable
    // for the other rows.
    const auto changed = [&](const char* key, nlohmann::json value) {
        nlohmann::json copy = settings;
        copy[key] = std::move(value);
        return copy;
    };
    nlohmann::json without_key = settings;
    without_key.erase("pubkey");
    nlohmann::json without_windows = settings;
    without_windows.erase("windows");
    const Case cases[] = {
        {"no target", settings, ""},
        {"running version not semantic", settings, "windows-x86_64", "0.6"},
        {"settings not an object", nlohmann::json::array()},
        {"no public key", without_key},
        {"public key not text", changed("pubkey", 1)},
        {"public key not a minisign key", changed("pubkey", "dW50cnVzdGVk")},
        {"no windows settings", without_windows},
        {"windows not an object", changed("windows", "basicUi")},
        {"no install mode", changed("windows", nlohmann::json::object())},
        {"unknown install mode", changed("windows", {{"installMode", "silent"}})},
        {"install mode in other letter case", changed("windows", {{"installMode", "basicui"}})},
        {"install mode not text", changed("windows", {{"installMode", true}})},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_FALSE(build(test_case.settings, test_case.target, test_case.running));
    }
    // Null settings need the builder itself, since the fixture's helper takes a reference.
    EXPECT_FALSE(UpdaterBuilder(nullptr, "0.6.0").target("windows-x86_64").build());
}

TEST_F(UpdaterTest, TakesTheApplicationsSettingsAndPackageVersion) {
    auto context = testing::update_channel_context(kOrigin, keys.pubkey_setting());
    // The helper's context says 0.6.0. Were the builder to use that instead of the application's
    // version, 0.7.0 would count as newer and the last check would fail.
    context.package.version = "0.7.0";
    testing::FakeApp app(context);
    const auto updater = updater_builder(app).target("windows-x86_64").build();
    ASSERT_TRUE(updater);
    // 0.7.0 is now the running version: not newer.
    const auto release = updater->evaluate(testing::windows_manifest("0.7.0", kUrl, "sig"));
    // The evaluation succeeds, and the optional inside it is empty: "nothing to offer" is not a
    // failure.
    ASSERT_TRUE(release);
    EXPECT_FALSE(*release);
}

TEST_F(UpdaterTest, OffersOnlyANewerRelease) {
    const auto updater = build(settings);
    ASSERT_TRUE(updater);
    // The leading "v" is deliberate input: the record must hold the canonical "0.7.0", while
    // address and signature text come through unchanged.
    const auto newer = updater->evaluate(testing::windows_manifest("v0.7.0", kUrl, "signature-text"));
    ASSERT_TRUE(newer);
    ASSERT_TRUE(*newer);
    const UpdateRecord& record = **newer;
    EXPECT_EQ(record.version, "0.7.0");
    EXPECT_EQ(record.target, "windows-x86_64");
    EXPECT_EQ(record.download_url.href(), kUrl);
    EXPECT_EQ(record.signature, "signature-text");
    EXPECT_EQ(record.settings.install_mode, "basicUi");
    EXPECT_EQ(record.settings.public_key.key_id, read_minisign_public_key(keys.pubkey_setting())->key_id);

    // Four ways of not being newer than 0.6.0: equal, lower, equal but for build metadata, which
    // precedence ignores, and a pre-release, which ranks below its own release.
    for (const char* version : {"0.6.0", "0.5.9", "0.6.0+build2", "0.6.0-rc.1"}) {
        SCOPED_TRACE(version);
        const auto release = updater->evaluate({{"version", version}});  // no entry needed when not newer
        ASSERT_TRUE(release);
        EXPECT_FALSE(*release);
    }
    // The patch number is compared before the pre-release tag, so 0.6.1-rc.1 ranks above 0.6.0 and
    // is offered.
    const auto pre_release = updater->evaluate(testing::windows_manifest("0.6.1-rc.1", kUrl, "s"));
    ASSERT_TRUE(pre_release && *pre_release);
    EXPECT_EQ((*pre_release)->version, "0.6.1-rc.1");
}

TEST_F(UpdaterTest, RefusesANewerReleaseWithoutAUsableDownload) {
    const auto updater = build(settings);
    ASSERT_TRUE(updater);
    // A complete manifest whose only entry is for another platform: it fails for Windows and,
    // further down, succeeds for an updater built for that platform.
    nlohmann::json other_target = testing::windows_manifest("0.7.0", kUrl, "s");
    other_target["platforms"] = {{"darwin-aarch64", {{"url", kUrl}, {"signature", "s"}}}};
    EXPECT_FALSE(updater->evaluate(other_target));
    EXPECT_FALSE(updater->evaluate(testing::windows_manifest("0.7.0", "not a url", "s")));
    EXPECT_FALSE(updater->evaluate({{"version", "0.7.0"}}));
    EXPECT_FALSE(updater->evaluate({{"version", "0.7.0"}, {"pub_date", "soon"}}));
    // The same manifest is acceptable for the target it has an entry for.
    const auto darwin = build(settings, "darwin-aarch64");
    ASSERT_TRUE(darwin);
    EXPECT_TRUE(darwin->evaluate(other_target));
}

class VerifyUpdateTest : public UpdaterTest {
protected:
    // Skips evaluate, which would refuse a version such as "nightly" and so could not supply a
    // record for the plain-text comparison.
    UpdateRecord record(const std::string& version, std::string signature) {
        return UpdateRecord{version, "windows-x86_64", *parse_url(kUrl), std::move(signature),
                            UpdaterSettings{*read_minisign_public_key(keys.pubkey_setting()), "basicUi"}};
    }

    const std::vector<std::uint8_t> package = testing::random_bytes(20'000);
};

TEST_F(VerifyUpdateTest, NeedsTheFirstVersionFieldOfTheTrustedCommentToMatch) {
    struct Case {
        const char* comment;
        const char* record_version;
        bool verified;
    };
    // The rows fix how the comment is read. The first version field decides, even when a later one
    // would match. The prefix must open the field, so "file:version:0.7.0" has none. Nothing is
    // trimmed: "version: 0.7.0" leaves " 0.7.0", which is not accepted. Build metadata counts
    // here, unlike in precedence, so "0.7.0+build1" differs from "0.7.0".
    const Case cases[] = {
        {"timestamp:1\tfile:x.exe\tversion:0.7.0", "0.7.0", true},
        {"version:0.7.0", "0.7.0", true},
        {"version:v0.7.0", "0.7.0", true},
        {"version:vv0.7.0", "0.7.0", true},
        {"version:0.7.1", "0.7.0", false},
        {"version:0.7.0-rc.1", "0.7.0", false},
        {"version:0.7.0+build1", "0.7.0", false},
        {"version:0.7.0\tversion:0.8.0", "0.7.0", true},
        {"version:0.8.0\tversion:0.7.0", "0.7.0", false},
        {"timestamp:1\tfile:x.exe", "0.7.0", false},
        {"", "0.7.0", false},
        {"version:", "0.7.0", false},
        {"file:version:0.7.0", "0.7.0", false},
        {" version:0.7.0", "0.7.0", false},
        {"Version:0.7.0", "0.7.0", false},
        {"version: 0.7.0", "0.7.0", false},
        {"version:nightly", "nightly", true},
        {"version:nightly", "Nightly", false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.comment);
        // Each comment is signed afresh with the fixture's key over the same package, so a refusal
        // comes from the comment's version and not from the signature.
        EXPECT_EQ(verify_update(record(test_case.record_version, keys.sign(package, test_case.comment)), package),
                  test_case.verified);
    }
}

TEST_F(VerifyUpdateTest, AcceptsTheLegacyFormAndRefusesOtherKeysAndBytes) {
    EXPECT_TRUE(verify_update(record("0.7.0", keys.sign(package, "version:0.7.0", /*legacy=*/true)), package));
    // A second key pair gives a well-formed signature with the right version, but the record still
    // carries the fixture's key.
    MinisignKeys other;
    EXPECT_FALSE(verify_update(record("0.7.0", other.sign(package, "version:0.7.0")), package));
    auto changed = package;
    // Flips a single bit of the last byte and keeps the length, so only the content differs from
    // what was signed.
    changed.back() ^= 0x80;
    EXPECT_FALSE(verify_update(record("0.7.0", keys.sign(package, "version:0.7.0")), changed));
    EXPECT_FALSE(verify_update(record("0.7.0", "not a signature"), package));
}

TEST_F(VerifyUpdateTest, InstallsWithTheRecordsInstallMode) {
    testing::FakeUpdaterPlatform platform;
    // The installer step does not read the signature, so "s" is enough here.
    EXPECT_TRUE(install_update(platform, record("0.7.0", "s"), package));
    ASSERT_EQ(platform.installs().size(), 1u);
    EXPECT_EQ(platform.installs()[0].install_mode, "basicUi");
    EXPECT_EQ(platform.installs()[0].package, package);
    // From here on the fake refuses to install, and its message must reach the caller unchanged.
    platform.fail("install", "launch failed");
    const Status failed = install_update(platform, record("0.7.0", "s"), package);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.message(), "launch failed");
}

}  // namespace
}  // namespace morv
