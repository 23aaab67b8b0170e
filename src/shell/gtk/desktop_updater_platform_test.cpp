#include "shell/gtk/desktop_updater_platform.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::run_command;

TEST(DesktopUpdaterPlatformTest, OffersNoTargetAndNoInstallerStep) {
    DesktopUpdaterPlatform platform;
    EXPECT_EQ(platform.current_target(), std::nullopt);
    const std::uint8_t package[] = {'P', 'K'};
    EXPECT_FALSE(platform.install(package, "basicUi"));
}

TEST(DesktopUpdaterPlatformTest, RestartRunsTheSameExecutableAgainInPlaceWithTheSameArguments) {
    auto run = run_command({MORV_RESTART_PROBE, "--flag", "two words", "", "вход"});
    ASSERT_TRUE(WIFEXITED(run.exit_status) && WEXITSTATUS(run.exit_status) == 0) << run.out;

    const auto first_line = run.out.substr(0, run.out.find('\n'));
    ASSERT_TRUE(first_line.starts_with("started ")) << run.out;
    const auto pid = first_line.substr(std::string("started ").size());
    EXPECT_EQ(run.out, "started " + pid + "\nrestarted " + pid + "\n--flag\ntwo words\n\nвход\n");
}

}  // namespace
}  // namespace morv
