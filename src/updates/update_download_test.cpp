/*
 * Exercises run_update_download on a state that a real check has usually filled first.
 * check_offering_release makes 0.7.0 pending, then a test may swap the stored signature or the
 * served package before it downloads. expect_verified and expect_error compare the returned
 * Status, the shown status and the kept package. A failure must leave the release pending, which
 * is why several downloads can follow one check.
 */
#include "updates/update_download.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "updates/update_test_support.h"
#include "updates/update_check.h"

namespace morv {
namespace {

using testing::UpdateChannelTest;

constexpr const char* kVerified = "Подпись и версия подтверждены. Выйдите из аккаунта перед установкой.";
constexpr const char* kNotVerified = "Подпись или версия пакета не подтверждена. Установка запрещена.";

class UpdateDownloadTest : public UpdateChannelTest {
protected:
    Status download() { return run_update_download(*state); }

    // Serves the pending release's package with this answer.
    void serve_package(const nlohmann::json& answer) {
        // The path is fixed to 0.7.0, so the answer reaches the download only while that version
        // is pending.
        serve({{testing::windows_package_path("0.7.0"), answer}});
    }
    // Puts this signature into the pending record, as if the manifest had carried it.
    void sign_pending(std::string signature) { state->inner.lock()->pending->signature = std::move(signature); }

    void expect_verified(const Status& outcome, const std::vector<std::uint8_t>& package) {
        ASSERT_TRUE(outcome) << outcome.message();
        const UpdateStatus now = status();
        EXPECT_EQ(now.phase, "verified");
        EXPECT_EQ(now.message, kVerified);
        EXPECT_EQ(now.version, "0.7.0");
        EXPECT_FALSE(now.busy);
        const auto kept = kept_package();
        ASSERT_TRUE(kept);
        EXPECT_TRUE(*kept == package);
    }
    // Failed with the message; the release is still pending, no package is kept.
    void expect_error(const Status& outcome, const char* message) {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.message(), message);
        const UpdateStatus now = status();
        EXPECT_EQ(now.phase, "error");
        EXPECT_EQ(now.message, message);
        EXPECT_EQ(now.version, "0.7.0");
        EXPECT_FALSE(now.busy);
        auto inner = state->inner.lock();
        EXPECT_TRUE(inner->pending);
        EXPECT_FALSE(inner->downloaded);
    }
};

TEST_F(UpdateDownloadTest, NeedsACheckFirst) {
    const Status outcome = download();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.message(), "Сначала проверьте обновления.");
    const UpdateStatus now = status();
    EXPECT_EQ(now.phase, "error");
    EXPECT_EQ(now.message, "Сначала проверьте обновления.");
    EXPECT_FALSE(now.version);
    // An empty log shows that the download stopped at the missing release, before any request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateDownloadTest, KeepsAVerifiedPackage) {
    const auto release = check_offering_release();
    expect_verified(download(), release.package);
    EXPECT_EQ(server.requests_to(testing::windows_package_path("0.7.0")).size(), 1u);
}

TEST_F(UpdateDownloadTest, AcceptsTheLegacySignatureForm) {
    const auto release = check_offering_release();
    // Only the signature is replaced after the check. The package and the signed version 0.7.0
    // stay as they were, so the signature form is the one difference from the test above.
    sign_pending(keys.sign(release.package, testing::version_comment("0.7.0"), /*legacy=*/true));
    expect_verified(download(), release.package);
}

TEST_F(UpdateDownloadTest, RefusesAPackageWhoseSignatureOrVersionDoesNotHold) {
    const auto release = check_offering_release();
    // A key pair other than the fixture's keys, which made the release's own signature.
    testing::MinisignKeys other_key;
    auto changed = release.package;
    // Flips the lowest bit of one byte and keeps the length, so only the signature can reveal the
    // change. The package must be longer than 100 bytes.
    changed[100] ^= 0x01;
    struct Case {
        const char* what;
        std::string signature;
        std::vector<std::uint8_t> served;
    };
    // The first four are signed with the right key over the right bytes, and only the signed
    // version is wrong or absent. The next two keep the right version but change the key or the
    // bytes, and the last is no signature at all.
    const Case cases[] = {
        {"another version signed", keys.sign(release.package, testing::version_comment("0.7.1")), release.package},
        {"an older version signed", keys.sign(release.package, "timestamp:1\tversion:0.6.0"), release.package},
        {"no version signed", keys.sign(release.package, "timestamp:1\tfile:MORV-Desktop-0.7.0-windows-x64-setup.exe"),
         release.package},
        {"legacy form, another version", keys.sign(release.package, "version:0.8.0", true), release.package},
        {"another key", other_key.sign(release.package, testing::version_comment("0.7.0")), release.package},
        {"changed bytes", release.signature, changed},
        {"not a signature", "c2lnbmF0dXJl", release.package},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        // The loop needs no new check, because each failed download leaves the record pending for
        // the next signature.
        sign_pending(test_case.signature);
        serve_package(testing::bytes_answer(test_case.served));
        expect_error(download(), kNotVerified);
    }
}

TEST_F(UpdateDownloadTest, ReportsFetchFailures) {
    check_offering_release();
    struct Case {
        const char* what;
        nlohmann::json answer;
        const char* message;
    };
    // A 204 is a successful fetch without a body, so its text comes from download_steps and not
    // from the fetch. The cut transfer delivers 1,000 of 4,096 bytes and is reported as
    // interrupted, while a connection dropped before the status is reported as an unavailable
    // server. The declared length is 268,435,457, one over the limit.
    const Case cases[] = {
        {"204", {{"status", 204}}, "Пакет недоступен."},
        {"404", {{"status", 404}}, "Недопустимый ответ сервера обновлений."},
        {"302", {{"status", 302}, {"headers", {{"Location", "/releases/other.exe"}}}},
         "Недопустимый ответ сервера обновлений."},
        {"cut mid-body", {{"status", 200}, {"body_size", 4096}, {"drop_after_bytes", 1000}},
         "Загрузка прервана. Повторите позже."},
        {"declared over the limit",
         {{"status", 200}, {"headers", {{"Content-Length", std::to_string(kPackageLimit + 1)}}}, {"framing", "close"}},
         "Недопустимый ответ сервера обновлений."},
        {"no answer", {{"status", 200}, {"drop_before_status", true}}, "Сервер обновлений недоступен."},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        serve_package(test_case.answer);
        expect_error(download(), test_case.message);
    }
}

TEST_F(UpdateDownloadTest, RechecksTheStoredAddress) {
    check_offering_release();
    // Written straight into the state, because a check would refuse this address and leave nothing
    // pending. Origin and version folder are right, and only the file name differs.
    state->inner.lock()->pending->download_url = *parse_url(server.origin() + "/releases/0.7.0/other.exe");
    expect_error(download(), "Адрес обновления не разрешён.");
    EXPECT_TRUE(server.requests_to("/releases/0.7.0/other.exe").empty());
}

TEST_F(UpdateDownloadTest, CanBeRepeatedAfterAFailureWithoutANewCheck) {
    const auto release = check_offering_release();
    serve_package({{"status", 503}});
    expect_error(download(), "Недопустимый ответ сервера обновлений.");
    // Puts the good package back on the server. The manifest count of one below shows that the
    // second download used the release from the first check.
    publish(release);
    expect_verified(download(), release.package);
    EXPECT_EQ(server.requests_to(std::string(kManifestPath)).size(), 1u);
}

TEST_F(UpdateDownloadTest, DropsTheKeptPackageWhenADownloadStarts) {
    const auto release = check_offering_release();
    expect_verified(download(), release.package);
    // The single byte "x" cannot match the signature, so this download ends in an error. The delay
    // leaves time to look at the state while it runs.
    serve_package({{"status", 200}, {"body", "x"}, {"delay_before_status", 1}});
    std::thread downloader([&] { expect_error(download(), kNotVerified); });
    UpdateStatus seen;
    // Polls for about one second at most, so a missing phase shows up as a failed expectation and
    // not as a hang.
    for (int i = 0; i < 200; ++i) {
        seen = status();
        if (seen.phase == "downloading") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Has to be read before the join: once the download has failed no package is kept either way,
    // and the value would no longer show when the old one was dropped.
    const bool kept_meanwhile = kept_package().has_value();
    downloader.join();
    EXPECT_EQ(seen.phase, "downloading");
    EXPECT_EQ(seen.message, "Скачиваем пакет и проверяем подпись…");
    EXPECT_TRUE(seen.busy);
    EXPECT_FALSE(kept_meanwhile);
}

// The package limit itself: exactly 256 MiB is accepted and verified, one byte
// more is refused while it is read. Labelled "large".
using LargePackageTest = UpdateDownloadTest;

TEST_F(LargePackageTest, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
    check_offering_release();
    // The signature covers 268,435,456 bytes of 'x', so the size and fill of the served body must
    // match it exactly.
    sign_pending(keys.sign_filled(kPackageLimit, 'x', testing::version_comment("0.7.0")));
    serve_package({{"status", 200}, {"body_size", kPackageLimit}, {"fill", "x"}});
    ASSERT_TRUE(download()) << status().message;
    {
        // The block releases the lock before the next download, which locks the same state.
        auto inner = state->inner.lock();
        ASSERT_TRUE(inner->downloaded);
        EXPECT_EQ(inner->downloaded->size(), kPackageLimit);
        EXPECT_EQ(inner->downloaded->front(), 'x');
        EXPECT_EQ(inner->downloaded->back(), 'x');
    }
    EXPECT_EQ(status().phase, "verified");

    // Chunked framing declares no length, so byte 268,435,457 is noticed only while reading. A
    // declared length over the limit gives the invalid answer text instead.
    serve_package({{"status", 200}, {"body_size", kPackageLimit + 1}, {"fill", "x"}, {"framing", "chunked"}});
    expect_error(download(), "Пакет обновления превышает допустимый размер.");
}

}  // namespace
}  // namespace morv
