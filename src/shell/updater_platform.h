// The updater plug-in's platform side: the target this build installs for, the
// installer step and the restart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace morv {

class UpdaterPlatform {
public:
    virtual ~UpdaterPlatform() = default;
    // "windows-x86_64" on a platform the updater knows; nothing elsewhere.
    virtual std::optional<std::string> current_target() = 0;
    // Writes the installer carried by the package to a temporary place and launches it
    // with the install mode's arguments; after a successful launch the process ends
    // with exit code 0, so this returns only with a failure.
    virtual Status install(std::span<const std::uint8_t> package, const std::string& install_mode) = 0;
    // Ends this process and starts the program again.
    virtual void restart() = 0;
};

}  // namespace morv
