#include "auth/cabinet_close.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "shell/testing/fake_app.h"

namespace morv {
namespace {

using morv::testing::FakeApp;

const std::vector<std::string> kCloseSteps = {"hide", "clear_browsing_data", "destroy"};

TEST(CloseCabinet, WithoutACabinetNothingHappens) {
    auto app = std::make_shared<FakeApp>();
    auto control = app->add_window("control");
    close_cabinet(app);
    EXPECT_TRUE(control->record().empty());
    EXPECT_FALSE(control->destroyed());
}

TEST(CloseCabinet, HidesClearsAndDestroysInOrderWhateverFails) {
    const std::vector<std::vector<std::string>> failing = {
        {}, {"hide"}, {"clear_browsing_data"}, {"destroy"}, {"hide", "clear_browsing_data", "destroy"}};
    for (const auto& failures : failing) {
        SCOPED_TRACE(::testing::PrintToString(failures));
        auto app = std::make_shared<FakeApp>();
        auto control = app->add_window("control");
        auto cabinet = app->add_window("cabinet");
        for (const auto& operation : failures) cabinet->fail(operation);

        close_cabinet(app);
        EXPECT_EQ(cabinet->record(), kCloseSteps);
        const bool destroy_fails = std::find(failures.begin(), failures.end(), "destroy") != failures.end();
        EXPECT_EQ(cabinet->destroyed(), !destroy_fails);
        EXPECT_TRUE(control->record().empty());
    }
}

TEST(CloseCabinet, ASecondCallFindsNoCabinet) {
    auto app = std::make_shared<FakeApp>();
    auto cabinet = app->add_window("cabinet");
    close_cabinet(app);
    close_cabinet(app);
    EXPECT_EQ(cabinet->record(), kCloseSteps);
    EXPECT_EQ(app->window("cabinet"), nullptr);
}

TEST(CloseCabinet, WorksFromAnotherThread) {
    auto app = std::make_shared<FakeApp>();
    auto cabinet = app->add_window("cabinet");
    std::thread([&] { close_cabinet(app); }).join();
    EXPECT_EQ(cabinet->record(), kCloseSteps);
    EXPECT_TRUE(cabinet->destroyed());
}

}  // namespace
}  // namespace morv
