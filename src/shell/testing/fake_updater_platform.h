// The updater's platform side for unit tests: a scripted target, installs and
// restarts recorded, and an install that fails on demand. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/testing/failure_switches.h"
#include "shell/updater_platform.h"

namespace morv::testing {

struct InstallRequest {
    std::vector<std::uint8_t> package;
    std::string install_mode;
};

class FakeUpdaterPlatform final : public UpdaterPlatform {
public:
    FakeUpdaterPlatform() : failures_({"install"}) {}

    // Nothing until a test sets a target.
    std::optional<std::string> current_target() override;
    // Records the request; succeeds unless told to fail("install").
    Status install(std::span<const std::uint8_t> package, const std::string& install_mode) override;
    void restart() override;

    void set_target(std::optional<std::string> target);
    void fail(std::string_view operation, std::string message = {}) { failures_.fail(operation, std::move(message)); }
    void succeed(std::string_view operation) { failures_.succeed(operation); }

    std::vector<InstallRequest> installs() const;
    int restarts() const;

private:
    FailureSwitches failures_;
    mutable std::mutex mutex_;
    std::optional<std::string> target_;
    std::vector<InstallRequest> installs_;
    int restarts_ = 0;
};

}  // namespace morv::testing
