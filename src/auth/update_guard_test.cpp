/*
 * Drives the update guard against a test Auth and a fake app that shows a cabinet window. Refusals
 * go through one shared helper, which compares the message, the flag, the attempt counter and the
 * window with an untouched state. The success case signs out first, then clears the traces of that
 * sign-out, so that what it finds at the end comes from the guard itself.
 */
#include "auth/update_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "auth/sign_out.h"
#include "auth/sign_out_test_support.h"
#include "auth/stored_session.h"
#include "shell/testing/fake_app.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using morv::testing::FakeApp;
using morv::testing::make_signed_in;
using morv::testing::make_test_auth;
using morv::testing::TempFolder;
using morv::testing::test_session;

constexpr std::string_view kSignOutFirst = "Сначала выйдите из аккаунта и завершите вход перед обновлением.";
constexpr std::string_view kFolderUnavailable = "Хранилище недоступно.";
// Nothing listens here: a revoke request fails at once.
constexpr std::string_view kNoService = "https://127.0.0.1:9";

class UpdateGuardTest : public ::testing::Test {
protected:
    std::shared_ptr<Auth> auth_at(fs::path marker) {
        return make_test_auth(std::move(marker), std::string(kNoService));
    }

    // The guard refused and changed nothing.
    void expect_refused(Auth& auth, const Status& result, std::string_view message, std::uint64_t attempt) {
        // A fatal failure here leaves only this helper; the calling test still continues with its
        // next line.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), message);
        EXPECT_FALSE(auth.gate.update_in_progress.load());
        EXPECT_EQ(auth.attempt.load(), attempt);
        EXPECT_TRUE(cabinet_->record().empty());
        EXPECT_FALSE(cabinet_->destroyed());
    }

    TempFolder folder_;
    std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
    std::shared_ptr<testing::FakeWindow> cabinet_ = app_->add_window("cabinet");
    // Members are built in the order of declaration, so the folder has to stand above this one, as
    // its path is read here.
    std::shared_ptr<Auth> auth_ = auth_at(folder_.path() / "data" / "signed-out");
};

TEST_F(UpdateGuardTest, RefusedWhileSigningInOrSignedIn) {
    {
        // The inner lock must be released before the guard is called, because the guard takes it
        // too and the mutex is not recursive.
        auto inner = auth_->inner.lock();
        inner->status = AuthStatus{"signing_in", "Ожидаем подтверждение входа…", std::nullopt};
    }
    new_generation(*auth_);  // the sign-in's own generation
    expect_refused(*auth_, prepare_auth_for_update(*auth_, app_), kSignOutFirst, 1);
    EXPECT_EQ(auth_status_snapshot(*auth_).phase, "signing_in");

    make_signed_in(*auth_, test_session("user-1", 'A', 'R'));
    // The expected attempt is still 1, from the sign-in above: neither the refusal nor
    // make_signed_in moves the counter.
    expect_refused(*auth_, prepare_auth_for_update(*auth_, app_), kSignOutFirst, 1);

    // A session without its phase counts as signed in.
    auth_->inner.lock()->status = AuthStatus::signed_out("signed out");
    expect_refused(*auth_, prepare_auth_for_update(*auth_, app_), kSignOutFirst, 1);
    EXPECT_FALSE(marker_exists(*auth_));
}

TEST_F(UpdateGuardTest, RefusedWhenTheMarkerFolderCannotBeCreated) {
    // A plain file in the place of the parent folder makes creating that folder fail. The
    // temporary stream closes the file at the end of the statement.
    std::ofstream(folder_.path() / "blocker") << "a file, not a folder";
    auto auth = auth_at(folder_.path() / "blocker" / "signed-out");
    expect_refused(*auth, prepare_auth_for_update(*auth, app_), kFolderUnavailable, 0);
}

TEST_F(UpdateGuardTest, AfterASignOutItBlocksResumeSupersedesAndClosesTheCabinet) {
    make_signed_in(*auth_, test_session("user-1", 'A', 'R'));
    expect_refused(*auth_, prepare_auth_for_update(*auth_, app_), kSignOutFirst, 0);

    ASSERT_TRUE(logout(*auth_, app_));
    ASSERT_EQ(auth_->attempt.load(), 1u);
    // Removed so that the marker found at the end must have been written by the guard.
    fs::remove(auth_->marker_path);
    // A new window starts with an empty record, so the calls compared below are the guard's alone.
    // The counter goes from 0 to 1 by the sign-out and to 2 by the guard.
    auto reopened = app_->add_window("cabinet");

    const Status result = prepare_auth_for_update(*auth_, app_);
    ASSERT_TRUE(result) << result.message();
    EXPECT_TRUE(auth_->gate.update_in_progress.load());
    EXPECT_EQ(auth_->attempt.load(), 2u);
    EXPECT_TRUE(marker_exists(*auth_));
    EXPECT_TRUE(reopened->destroyed());
    EXPECT_EQ(reopened->record(), (std::vector<std::string>{"hide", "clear_browsing_data", "destroy"}));
}

}  // namespace
}  // namespace morv
