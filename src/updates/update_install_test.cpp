/*
 * Exercises the install step end to end: a signed release is checked and downloaded from a local
 * server, then run_update_install runs against a fake updater and a test Auth object. The outcome
 * is read from four places: the returned Status, the shared UpdateState, the fake updater's record
 * of installs and restarts, and the auth gate. An install needs `pending` from a check and
 * `downloaded` from a download, so a test reaches later stages by running those steps first, in
 * that order. Failures that get past admission share expect_error, which also proves that the
 * package is gone.
 */
#include "updates/update_install.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "auth/sign_out_test_support.h"
#include "updates/update_test_support.h"
#include "updates/update_check.h"
#include "updates/update_download.h"

namespace morv {
namespace {

using testing::UpdateChannelTest;

// The answer both for a signed-in user and for a sign-in that still waits.
constexpr const char* kSignOutFirst = "Сначала выйдите из аккаунта и завершите вход перед обновлением.";
constexpr const char* kNotInstalled =
    "Установка не завершена. Перезапустите MORV и проверьте версию перед повторной попыткой.";
constexpr const char* kNotDownloaded = "Сначала скачайте и проверьте обновление.";
// Nothing listens here: the account service is never needed by these tests.
constexpr const char* kNoService = "https://127.0.0.1:9";

// The members below are built in this order and depend on it: `marker` is derived from `folder`,
// and `auth` is given `marker`. They are destroyed in reverse, so the folder outlives the auth
// object that may write into it.
class UpdateInstallTest : public UpdateChannelTest {
protected:
    // Reads `state` at the time of the call, so a test may replace the state first.
    Status install() { return run_update_install(*state, app, *auth); }

    // Checks and downloads a signed 0.7.0, which the state then keeps.
    Published download_release() {
        Published release = check_offering_release();
        const Status downloaded = run_update_download(*state);
        // ASSERT_ macros need a function returning void; this one returns the release, so it
        // records the failure and goes on.
        if (!downloaded) ADD_FAILURE() << downloaded.message();
        return release;
    }

    // Failed with the message, with the package consumed and nothing installed.
    void expect_error(const Status& outcome, const char* message) {
        // A failed ASSERT_ leaves only this helper, and the calling test continues.
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.message(), message);
        const UpdateStatus now = status();
        EXPECT_EQ(now.phase, "error");
        EXPECT_EQ(now.message, message);
        // The guard is released after the outcome is recorded but before the call returns, so the
        // flag is already clear here.
        EXPECT_FALSE(now.busy);
        EXPECT_FALSE(kept_package());
        EXPECT_EQ(app->updater().restarts(), 0);
    }

    // Sign-in and resume are refused only while the update gate is set.
    void expect_sign_in_possible() { EXPECT_FALSE(auth->gate.update_in_progress.load()); }

    morv::testing::TempFolder folder;
    const std::filesystem::path marker = folder.path() / "data" / "signed-out";
    std::shared_ptr<Auth> auth = morv::testing::make_test_auth(marker, kNoService);
};

TEST_F(UpdateInstallTest, ADisabledChannelRefusesTheInstall) {
    AppContext context = app->context();
    context.plugin_settings.erase("desktopDistribution");
    // Whether the channel is enabled is fixed when a state is built, so changed settings need a
    // new state. The channel settings are copied out of the old state before the assignment
    // releases it.
    state = new_update_state(context, state->channel);
    const Status outcome = install();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.message(), "Канал обновлений не активирован.");
    // A refused admission never reaches finish_update_operation, so the phase is not "error" and
    // expect_error does not fit here.
    EXPECT_EQ(status().phase, "disabled");
}

TEST_F(UpdateInstallTest, NeedsAChosenRelease) {
    expect_error(install(), "Обновление не выбрано.");
    EXPECT_FALSE(status().version);
    EXPECT_FALSE(auth->gate.update_in_progress.load());
    // No marker and an unset gate show that the attempt ended before the auth guard had any
    // effect.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(UpdateInstallTest, NeedsADownloadedPackage) {
    check_offering_release();
    expect_error(install(), kNotDownloaded);
    EXPECT_EQ(status().version, "0.7.0");
    // A failure drops only `downloaded`; the offered record and its version stay.
    EXPECT_TRUE(state->inner.lock()->pending);
    EXPECT_FALSE(auth->gate.update_in_progress.load());
    EXPECT_TRUE(app->updater().installs().empty());
}

TEST_F(UpdateInstallTest, InstallsTheVerifiedPackageAndRestarts) {
    const auto release = download_release();
    ASSERT_TRUE(install());
    const auto installs = app->updater().installs();
    // Stops the test here if nothing was recorded, because installs[0] is read next.
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].package, release.package);
    EXPECT_EQ(installs[0].install_mode, "basicUi");
    EXPECT_EQ(app->updater().restarts(), 1);
    // A successful outcome leaves the status alone, so the phase set during the install is still
    // visible.
    EXPECT_EQ(status().phase, "installing");
    EXPECT_EQ(status().message, "Установка и перезапуск MORV…");
    EXPECT_FALSE(state->busy.load());
    EXPECT_FALSE(kept_package());
    // Sign-in stays blocked: the process is about to end.
    EXPECT_TRUE(auth->gate.update_in_progress.load());
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(UpdateInstallTest, TheSecondInstallAfterOneDownloadFindsNoPackage) {
    download_release();
    ASSERT_TRUE(install());
    // The restart of the fake updater returns, which makes a second attempt possible. It is
    // admitted, but the first one has already taken the package.
    const Status second = install();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.message(), kNotDownloaded);
    EXPECT_EQ(app->updater().installs().size(), 1u);
    EXPECT_EQ(app->updater().restarts(), 1);
}

TEST_F(UpdateInstallTest, IsRefusedWhileSignedInAndConsumesThePackage) {
    download_release();
    morv::testing::make_signed_in(*auth, morv::testing::test_session("user-1", 'A', 'R'));
    expect_error(install(), kSignOutFirst);
    EXPECT_EQ(status().version, "0.7.0");
    EXPECT_TRUE(app->updater().installs().empty());
    EXPECT_FALSE(auth->gate.update_in_progress.load());
    EXPECT_EQ(auth_status_snapshot(*auth).phase, "signed_in");
    // The package has to be downloaded again.
    const Status again = install();
    ASSERT_FALSE(again);
    // The user is still signed in, yet the answer is about the package: its absence is noticed
    // before the auth guard is asked.
    EXPECT_EQ(again.message(), kNotDownloaded);
    expect_sign_in_possible();
}

TEST_F(UpdateInstallTest, IsRefusedWhileASignInWaits) {
    download_release();
    // Puts the waiting phase in directly, without a real sign-in. The lock is held for this
    // statement only and is free again when install() runs.
    auth->inner.lock()->status = AuthStatus{"signing_in", "Ожидаем подтверждение входа…", std::nullopt};
    expect_error(install(), kSignOutFirst);
    EXPECT_FALSE(auth->gate.update_in_progress.load());
}

TEST_F(UpdateInstallTest, PassesOnTheGuardsRefusalWhenTheMarkerCannotBeWritten) {
    download_release();
    {
        std::ofstream blocker(folder.path() / "data");  // a file where the marker's folder should be
    }
    expect_error(install(), "Хранилище недоступно.");
    EXPECT_FALSE(auth->gate.update_in_progress.load());
}

TEST_F(UpdateInstallTest, FailsWhenTheSecondVerificationFails) {
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so the signing keys are
        // passed as an argument.
        void (*spoil)(UpdateInner& inner, const testing::MinisignKeys& keys);
    };
    const Case cases[] = {
        {"package changed in memory", [](UpdateInner& inner, const testing::MinisignKeys&) {
             // Flipping the lowest bit always changes the byte, for example 0x4a to 0x4b, so the
             // signature no longer matches the content.
             inner.downloaded->at(10) ^= 0x01;
         }},
        {"record signed for another version", [](UpdateInner& inner, const testing::MinisignKeys& signer) {
             // The signature is genuine for these very bytes, but its trusted comment names 0.7.1
             // while the record offers 0.7.0. Only the version comparison can reject it.
             inner.pending->signature = signer.sign(*inner.downloaded, testing::version_comment("0.7.1"));
         }},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        // Each pass needs its own download, since the failed install of the previous pass consumed
        // the package.
        download_release();
        test_case.spoil(*state->inner.lock(), keys);
        expect_error(install(), kNotInstalled);
        EXPECT_TRUE(app->updater().installs().empty());
        // The guard ran (its marker is written) and the flag was cleared again.
        EXPECT_TRUE(std::filesystem::exists(marker));
        expect_sign_in_possible();
    }
}

TEST_F(UpdateInstallTest, FailsWhenTheInstallerStepFails) {
    download_release();
    app->updater().fail("install", "launch failed");
    // The updater's own text, "launch failed", does not reach the user; the general message
    // replaces it.
    expect_error(install(), kNotInstalled);
    // The fake records the attempt even though it fails, which proves that the installer step was
    // reached.
    EXPECT_EQ(app->updater().installs().size(), 1u);
    expect_sign_in_possible();
}

}  // namespace
}  // namespace morv
