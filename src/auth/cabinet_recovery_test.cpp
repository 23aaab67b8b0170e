#include "auth/cabinet_recovery.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auth/auth.h"
#include "auth/cabinet_window.h"
#include "auth/session_cookie.h"
#include "common/manual_clock.h"
#include "shell/testing/fake_app.h"

namespace morv {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

constexpr std::string_view kOrigin = "https://localhost:18443";
constexpr std::string_view kWebSession = "WebSessionWebSessionWebSessionWebSession123";
const std::vector<std::string> kClosed = {"hide", "clear_browsing_data", "destroy"};
const std::vector<std::string> kControlShown = {"unminimize", "show", "focus"};

// A signed-in cabinet, built with its own settings, whose page the engine reports lost.
class CabinetRecoveryTest : public ::testing::Test {
protected:
    CabinetRecoveryTest() {
        auth = new_auth("/nonexistent/signed-out", AuthConfig{std::string(kOrigin), "", &clock}).value();
        app->states().add(auth);
        EXPECT_TRUE(app->build_window(cabinet_window_settings(std::string(kOrigin), app)));
        cabinet = app->fake_window("cabinet");
        EXPECT_TRUE(install_session_cookie(*auth, *cabinet, kWebSession));
        cabinet->clear_record();
    }

    // What the engine's report does: the window's own handler.
    void lose_page(PageLoss loss = PageLoss::failed) { app->settings_of("cabinet")->on_page_lost(loss); }

    ManualClock clock;
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::shared_ptr<FakeWindow> control = app->add_window("control", false);
    std::shared_ptr<Auth> auth;
    std::shared_ptr<FakeWindow> cabinet;
};

TEST_F(CabinetRecoveryTest, TheFirstLossTakesTheCabinetBackToItsPageAndTheNextClosesIt) {
    lose_page();
    EXPECT_EQ(cabinet->record(), std::vector<std::string>{"navigate https://localhost:18443/app/#limits"});
    EXPECT_FALSE(cabinet->destroyed());
    EXPECT_TRUE(control->record().empty());

    cabinet->clear_record();
    lose_page();
    EXPECT_EQ(cabinet->record(), kClosed);
    EXPECT_TRUE(cabinet->destroyed());
    EXPECT_EQ(control->record(), kControlShown);
    EXPECT_TRUE(control->state().visible);
}

TEST_F(CabinetRecoveryTest, EachConfirmedCookieAllowsOneReloadMore) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        lose_page();
        ASSERT_TRUE(install_session_cookie(*auth, *cabinet, kWebSession));
    }
    cabinet->clear_record();
    lose_page();
    lose_page();
    EXPECT_EQ(cabinet->record(), (std::vector<std::string>{"navigate https://localhost:18443/app/#limits", "hide",
                                                          "clear_browsing_data", "destroy"}));
}

TEST_F(CabinetRecoveryTest, APageEndedPastItsBoundClosesTheCabinetThoughAReloadIsLeft) {
    lose_page(PageLoss::over_bound);
    EXPECT_EQ(cabinet->record(), kClosed);
    EXPECT_TRUE(cabinet->destroyed());
    EXPECT_EQ(control->record(), kControlShown);
}

TEST_F(CabinetRecoveryTest, ANavigationThatCannotStartClosesTheCabinetAtOnce) {
    cabinet->fail("navigate");
    lose_page();
    EXPECT_EQ(cabinet->record(), (std::vector<std::string>{"navigate https://localhost:18443/app/#limits", "hide",
                                                          "clear_browsing_data", "destroy"}));
    EXPECT_EQ(control->record(), kControlShown);
}

TEST_F(CabinetRecoveryTest, ACabinetThatIsGoneIsLeftAlone) {
    ASSERT_TRUE(cabinet->destroy());
    lose_page();
    EXPECT_TRUE(control->record().empty());
    EXPECT_TRUE(auth->cabinet_reload_left);
}

TEST(CabinetRecovery, TheWindowHoldsNoReferenceToTheApplication) {
    auto app = std::make_shared<FakeApp>();
    const std::weak_ptr<FakeApp> weak = app;
    const WindowSettings settings = cabinet_window_settings(std::string(kOrigin), app);
    app.reset();
    EXPECT_TRUE(weak.expired());
    settings.on_page_lost(PageLoss::failed);
}

}  // namespace
}  // namespace morv
