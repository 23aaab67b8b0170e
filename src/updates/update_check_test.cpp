/*
 * Exercises run_update_check against a test server whose answers are set by path. The fixture
 * serves a manifest and runs the check on its state, then expect_idle or expect_error compares the
 * returned Status with what the state holds. The app counts as version 0.6.0, so 0.7.0 is an offer
 * while 0.6.0 and 0.5.0 are not. An answer has to be served before the check that should read it.
 */
#include "updates/update_check.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/build_settings.h"
#include "context/generated_context.h"
#include "updates/update_test_support.h"
#include "updates/update_download.h"

namespace morv {
namespace {

using testing::UpdateChannelTest;

// These texts repeat the ones in update_check.cpp, which are local to that file, so a change of
// wording has to be made in both places.
constexpr const char* kNoRelease = "Новых обновлений нет или канал приостановлен.";
constexpr const char* kAvailable = "Новая версия доступна. Сначала скачайте и проверьте подпись.";
constexpr const char* kBadManifest = "Некорректный каталог обновлений.";
constexpr const char* kManifestRefused = "Каталог обновлений не принят.";
constexpr const char* kAddressRefused = "Адрес или платформа обновления не разрешены.";

class UpdateCheckTest : public UpdateChannelTest {
protected:
    void serve_manifest(const nlohmann::json& answer) { serve({{std::string(kManifestPath), answer}}); }
    void serve_manifest_text(const std::string& text) { serve_manifest({{"status", 200}, {"body", text}}); }
    Status check() { return run_update_check(*state, app); }

    // The check succeeded with nothing to offer.
    void expect_idle(const Status& outcome) {
        // ASSERT in a helper leaves only the helper, so the calling test carries on with its next
        // step after a failure here.
        ASSERT_TRUE(outcome) << outcome.message();
        const UpdateStatus now = status();
        EXPECT_EQ(now.phase, "idle");
        EXPECT_EQ(now.message, kNoRelease);
        EXPECT_FALSE(now.version);
        EXPECT_FALSE(state->inner.lock()->pending);
    }
    // The check failed with the message and holds nothing.
    void expect_error(const Status& outcome, const char* message) {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.message(), message);
        const UpdateStatus now = status();
        EXPECT_EQ(now.phase, "error");
        EXPECT_EQ(now.message, message);
        EXPECT_FALSE(now.version);
        // The guard lives to the end of the helper, so pending and downloaded are read under one
        // lock and belong to the same moment.
        auto inner = state->inner.lock();
        EXPECT_FALSE(inner->pending);
        EXPECT_FALSE(inner->downloaded);
    }

    // The initializer may use server because base class members are built before the members of
    // this class.
    const std::string package_url = server.origin() + testing::windows_package_path("0.7.0");
};

// A manifest of the running version (nothing to offer), padded with spaces to `size` bytes.
std::string padded_manifest(std::size_t size) {
    std::string text = R"({"version":"0.6.0"})";
    // resize pads only when size exceeds the 19 bytes of the JSON text; a smaller size would cut
    // it. For the limit of 65,536 it adds 65,517 spaces, which are valid white space after a JSON
    // value, so only the length can make a check fail.
    text.resize(size, ' ');
    return text;
}

TEST_F(UpdateCheckTest, OffersANewerRelease) {
    serve_manifest_text(testing::windows_manifest("0.7.0", package_url, "signature-text").dump());
    ASSERT_TRUE(check());
    const UpdateStatus now = status();
    EXPECT_EQ(now.phase, "available");
    EXPECT_EQ(now.message, kAvailable);
    EXPECT_EQ(now.version, "0.7.0");
    EXPECT_FALSE(now.busy);
    auto inner = state->inner.lock();
    ASSERT_TRUE(inner->pending);
    EXPECT_EQ(inner->pending->version, "0.7.0");
    EXPECT_EQ(inner->pending->target, "windows-x86_64");
    EXPECT_EQ(inner->pending->download_url.href(), package_url);
    EXPECT_EQ(inner->pending->signature, "signature-text");
    EXPECT_EQ(inner->pending->settings.install_mode, "basicUi");
}

TEST_F(UpdateCheckTest, ReadsAVersionWithLeadingVWithoutIt) {
    serve_manifest_text(testing::windows_manifest("v0.7.0", package_url, "s").dump());
    ASSERT_TRUE(check());
    // The "v" is gone from both the shown status and the pending record. The address check
    // compares the record's version with the package address, and here that address is built for
    // 0.7.0.
    EXPECT_EQ(status().version, "0.7.0");
    EXPECT_EQ(state->inner.lock()->pending->version, "0.7.0");
}

TEST_F(UpdateCheckTest, A204MeansNoRelease) {
    serve_manifest({{"status", 204}});
    expect_idle(check());
}

TEST_F(UpdateCheckTest, TheRunningVersionIsNoReleaseEvenWithoutATargetEntry) {
    // None of these versions is newer than the running one, so the missing or empty platforms
    // entry does not matter. The same gap in a 0.7.0 manifest is refused in
    // RefusesAManifestTheUpdaterDoesNotAccept.
    serve_manifest_text(R"({"version":"0.6.0"})");
    expect_idle(check());
    serve_manifest_text(R"({"version":"v0.6.0","platforms":{}})");
    expect_idle(check());
    serve_manifest_text(R"({"version":"0.5.0"})");
    expect_idle(check());
}

TEST_F(UpdateCheckTest, ReadsAManifestOfExactlyTheLimit) {
    serve_manifest_text(padded_manifest(kManifestLimit));
    expect_idle(check());
    // Chunked framing carries no Content-Length, so here the limit is applied to the bytes as they
    // arrive. Exactly 65,536 must still pass.
    serve_manifest({{"status", 200}, {"body", padded_manifest(kManifestLimit)}, {"framing", "chunked"}});
    expect_idle(check());
}

TEST_F(UpdateCheckTest, RefusesAManifestOverTheLimit) {
    // One byte over, 65,537, with no length declared: the excess shows only while reading, which
    // gives a different text from the declared length below.
    serve_manifest({{"status", 200}, {"body", padded_manifest(kManifestLimit + 1)}, {"framing", "chunked"}});
    expect_error(check(), "Пакет обновления превышает допустимый размер.");
    // Declared over the limit and never sent: refused without reading.
    serve_manifest({{"status", 200},
                    {"headers", {{"Content-Length", std::to_string(kManifestLimit + 1)}}},
                    {"framing", "close"}});
    expect_error(check(), "Недопустимый ответ сервера обновлений.");
}

TEST_F(UpdateCheckTest, DoesNotFollowRedirects) {
    for (int status_code : {301, 302}) {
        SCOPED_TRACE(status_code);
        // The redirect target holds a valid 0.7.0 offer, so following it would end in "available"
        // and fail the test visibly.
        serve({{std::string(kManifestPath), {{"status", status_code}, {"headers", {{"Location", "/moved.json"}}}}},
               {"/moved.json", {{"status", 200}, {"body", testing::windows_manifest("0.7.0", package_url, "s").dump()}}}});
        // Empties the request log, so that the check on /moved.json counts this round only.
        server.clear_requests();
        expect_error(check(), "Недопустимый ответ сервера обновлений.");
        EXPECT_TRUE(server.requests_to("/moved.json").empty());
    }
}

TEST_F(UpdateCheckTest, NeedsExactlyOneJsonValue) {
    struct Case {
        const char* what;
        // A std::string keeps the bytes after an embedded zero byte, which a plain C string would
        // lose.
        std::string body;
        bool accepted;
    };
    const std::string manifest = R"({"version":"0.6.0"})";
    // With this body, a reader that stopped at the zero byte would report an available release
    // instead of an error.
    const std::string offered = testing::windows_manifest("0.7.0", package_url, "s").dump();
    // The count and character form gives a string of length one; building it from the literal "\0"
    // would give an empty string.
    const std::string nul(1, '\0');
    // Only space, tab, line feed and carriage return may surround the value. A form feed, a
    // byte-order mark or a zero byte counts as other text, and so does a second value, even a
    // valid one.
    const Case cases[] = {
        {"trailing line breaks", manifest + "\n\r\n\n", true},
        {"white space around", " \t\r\n" + manifest + " \t", true},
        {"empty", "", false},
        {"white space only", " \n", false},
        {"a second value", manifest + "\n" + manifest, false},
        {"a second number", manifest + " 1", false},
        {"other text after", manifest + "\nend", false},
        {"a byte-order mark", "\xEF\xBB\xBF" + manifest, false},
        {"a form feed after", manifest + "\f", false},
        {"not JSON", "version=0.7.0", false},
        {"cut short", R"({"version":"0.6.0")", false},
        {"a zero byte after", manifest + nul, false},
        {"a zero byte and text after", manifest + nul + " this is not JSON {{{", false},
        {"an offered release, a zero byte and text after", offered + nul + " this is not JSON {{{", false},
        {"a zero byte before", nul + manifest, false},
        {"a space and a zero byte after", manifest + " " + nul, false},
        {"a zero byte inside a string", R"({"version":"0.6.0)" + nul + R"("})", false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        serve_manifest_text(test_case.body);
        if (test_case.accepted) {
            expect_idle(check());
        } else {
            expect_error(check(), kBadManifest);
        }
    }
}

TEST_F(UpdateCheckTest, RefusesAManifestTheUpdaterDoesNotAccept) {
    nlohmann::json other_platform = testing::windows_manifest("0.7.0", package_url, "s");
    // Replaces the whole platforms object, so no Windows entry remains beside the new one.
    other_platform["platforms"] = {{"darwin-aarch64", {{"url", package_url}, {"signature", "s"}}}};
    nlohmann::json bad_date = testing::windows_manifest("0.7.0", package_url, "s");
    bad_date["pub_date"] = "01.01.2026";
    // All five are valid JSON, so they get past the parser and fail in the updater's judgement: no
    // entry for the target, a date in the wrong form, no platforms, no version, and an array where
    // an object is needed.
    for (const nlohmann::json& manifest : {other_platform, bad_date, nlohmann::json{{"version", "0.7.0"}},
                                           nlohmann::json{{"notes", "x"}}, nlohmann::json::array()}) {
        SCOPED_TRACE(manifest.dump());
        serve_manifest_text(manifest.dump());
        expect_error(check(), kManifestRefused);
    }
}

TEST_F(UpdateCheckTest, OffersNothingAtAnAddressThatIsNotAllowed) {
    const std::string path = testing::windows_package_path("0.7.0");
    // Each address keeps part of the allowed one and changes the rest: another host, https on the
    // server's port, an added query, an added fragment, and another file name under the same
    // origin.
    for (const std::string& url :
         {"https://mirror.morv.example" + path, "https://127.0.0.1:" + std::to_string(server.port()) + path,
          package_url + "?mirror=1", package_url + "#x",
          server.origin() + "/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-portable.exe"}) {
        SCOPED_TRACE(url);
        serve_manifest_text(testing::windows_manifest("0.7.0", url, "s").dump());
        expect_error(check(), kAddressRefused);
    }
    // Version and path agree here, so the refusal does not come from a mismatch between them but
    // from the pre-release form 0.7.0-rc.1.
    serve_manifest_text(testing::windows_manifest("0.7.0-rc.1", server.origin() + testing::windows_package_path("0.7.0-rc.1"), "s").dump());
    expect_error(check(), kAddressRefused);
}

TEST_F(UpdateCheckTest, NeedsATargetOnThisPlatform) {
    // Without a current target the check stops after parsing and before an updater is built, even
    // though the manifest offers a usable release.
    app->updater().set_target(std::nullopt);
    serve_manifest_text(testing::windows_manifest("0.7.0", package_url, "s").dump());
    expect_error(check(), "Платформа обновлений не поддерживается.");
    // The body is read before the platform is asked.
    serve_manifest_text("version=0.7.0");
    expect_error(check(), kBadManifest);
    // Nothing to judge without a manifest: a 204 is still no release.
    serve_manifest({{"status", 204}});
    expect_idle(check());
}

TEST_F(UpdateCheckTest, NeedsAnUpdaterThatCanBeBuilt) {
    // A copy of the context is changed in one field, so the fixture's own app keeps its valid key.
    AppContext context = app->context();
    context.plugin_settings["updater"]["pubkey"] = "not a minisign key";
    auto misconfigured = std::make_shared<testing::FakeApp>(context);
    // The target has to be set, or the check would end with the unsupported platform text before
    // it reached the builder.
    misconfigured->updater().set_target("windows-x86_64");
    serve_manifest_text(testing::windows_manifest("0.7.0", package_url, "s").dump());
    const Status outcome = run_update_check(*state, misconfigured);
    expect_error(outcome, "Некорректная конфигурация обновлений.");
}

TEST_F(UpdateCheckTest, FetchesTheCompiledInAddressNotTheEndpointSetting) {
    AppContext context = app->context();
    context.plugin_settings["updater"]["endpoints"] = {server.origin() + "/elsewhere.json"};
    auto other = std::make_shared<testing::FakeApp>(context);
    other->updater().set_target("windows-x86_64");
    // The configured endpoint would answer 500, so using it would break expect_idle as well as
    // leave a request in the log.
    serve({{std::string(kManifestPath), {{"status", 204}}}, {"/elsewhere.json", {{"status", 500}}}});
    expect_idle(run_update_check(*state, other));
    EXPECT_EQ(server.requests_to(std::string(kManifestPath)).size(), 1u);
    EXPECT_TRUE(server.requests_to("/elsewhere.json").empty());
    EXPECT_EQ(manifest_address(state->channel), server.origin() + "/updates/preview/latest.json");
}

TEST(ManifestAddress, IsTheEndpointTheBuildConfigures) {
    const AppContext context = create_generated_context(AssetTable{});
    // Ties the generated configuration to the address that the check composes, so that changing
    // one without the other fails here.
    EXPECT_EQ(context.plugin_setting("updater")->at("endpoints"),
              nlohmann::json::array({manifest_address(default_update_channel_config())}));
    EXPECT_EQ(manifest_address(default_update_channel_config()),
              std::string(build::kDownloadsOrigin) + "/updates/preview/latest.json");
}

TEST_F(UpdateCheckTest, StartsFromACleanSlateWhetherItSucceedsOrFails) {
    check_offering_release();
    ASSERT_TRUE(run_update_download(*state));
    ASSERT_TRUE(kept_package());
    // The same release offered again: the package has to be downloaded again.
    ASSERT_TRUE(check());
    EXPECT_EQ(status().phase, "available");
    EXPECT_FALSE(kept_package());

    ASSERT_TRUE(run_update_download(*state));
    ASSERT_TRUE(kept_package());
    serve_manifest({{"status", 500}});
    // The state held a version, a pending release and a package before this check. expect_error
    // finds none of them, because the clearing comes before the fetch that fails.
    expect_error(check(), "Недопустимый ответ сервера обновлений.");
}

TEST_F(UpdateCheckTest, ShowsCheckingWhileTheFetchRuns) {
    serve_manifest({{"status", 204}, {"delay_before_status", 1}});
    // The thread uses the fixture by reference, so it must be joined before the test returns.
    std::thread checker([&] { expect_idle(check()); });
    UpdateStatus seen;
    // Up to 200 rounds of 5 ms, about one second, so a phase that never appears fails the test
    // instead of hanging it.
    for (int i = 0; i < 200; ++i) {
        seen = status();
        if (seen.phase == "checking") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    checker.join();
    // seen is the snapshot taken during the fetch, while busy below is read after the join, when
    // the operation is over.
    EXPECT_EQ(seen.phase, "checking");
    EXPECT_EQ(seen.message, "Проверяем обновления…");
    EXPECT_TRUE(seen.busy);
    EXPECT_FALSE(seen.version);
    EXPECT_FALSE(state->busy.load());
}

}  // namespace
}  // namespace morv
