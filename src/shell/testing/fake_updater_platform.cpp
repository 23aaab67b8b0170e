/*
 * Stands in for the platform by storing what it is told: install() keeps the request and restart()
 * only counts, so the test process goes on running.
 */
#include "shell/testing/fake_updater_platform.h"

#include <utility>

namespace morv::testing {

std::optional<std::string> FakeUpdaterPlatform::current_target() {
    std::lock_guard lock(mutex_);
    return target_;
}

Status FakeUpdaterPlatform::install(std::span<const std::uint8_t> package, const std::string& install_mode) {
    std::optional<std::string> failure = failures_.failure_of("install");
    {
        std::lock_guard lock(mutex_);
        // The span does not own its bytes, so they are copied for later checks. Refused installs
        // are stored too, as the failure is returned afterwards.
        installs_.push_back(InstallRequest{{package.begin(), package.end()}, install_mode});
    }
    if (failure) return morv::fail(std::move(*failure));
    return success();
}

void FakeUpdaterPlatform::restart() {
    std::lock_guard lock(mutex_);
    ++restarts_;
}

// Passing nullopt takes the target away again.
void FakeUpdaterPlatform::set_target(std::optional<std::string> target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
}

std::vector<InstallRequest> FakeUpdaterPlatform::installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
}

int FakeUpdaterPlatform::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

}  // namespace morv::testing
