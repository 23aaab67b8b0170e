// Test program for DesktopUpdaterPlatform::restart: prints its process identifier
// and arguments, one a line, restarting itself once in between.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/desktop_updater_platform.h"

int main(int argc, char** argv) {
    const bool restarted = std::getenv("MORV_RESTART_PROBE_RESTARTED") != nullptr;
    std::printf("%s %d\n", restarted ? "restarted" : "started", static_cast<int>(getpid()));
    if (!restarted) {
        std::fflush(stdout);
        setenv("MORV_RESTART_PROBE_RESTARTED", "1", 1);
        morv::DesktopUpdaterPlatform().restart();
    }
    for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
}
