// The updater's platform side on this desktop: a platform the updater does not
// know, so it offers no target and no installer step; the restart starts the
// same executable again in place of this process.
#pragma once

#include "shell/updater_platform.h"

namespace morv {

class DesktopUpdaterPlatform : public UpdaterPlatform {
public:
    std::optional<std::string> current_target() override;
    // Always a failure: no update package is made for this platform.
    Status install(std::span<const std::uint8_t> package, const std::string& install_mode) override;
    // Replaces this process with a new run of the same executable and the same
    // arguments (same process identifier). Should that fail, the process still
    // ends, with exit code 1, without running exit handlers (other threads are live).
    [[noreturn]] void restart() override;
};

}  // namespace morv
