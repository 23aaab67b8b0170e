// One running instance per application identifier, as the desktop knows it: the
// first process registers the application on the session bus through GApplication,
// which exports org.freedesktop.Application (and GApplication's own interface) at the
// identifier's object path, so that launchers, `gapplication launch` and D-Bus
// activation reach it. A later process hands its command line, working directory and
// the launcher's activation token or startup id over to it and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "common/result.h"

namespace morv {

class SingleInstance {
public:
    using HandOver = std::function<void(std::vector<std::string> args, std::string cwd)>;

    // Registers the application for this process, which keeps the name until it ends.
    // When another process has it already, this hands the command line, the working
    // directory and the token over to it, waits at most 10 seconds for it to take
    // them, and ends the process with exit code 0 whatever the outcome.
    //
    // `on_hand_over` runs on the main loop for each later process, and for each
    // activation through the bus with no command line and no folder. Before it the
    // launcher's token goes to the display, the startup id on X11 and the activation
    // token on Wayland (the other one when only that was given): the next window
    // brought to the front is raised for that launch and ends the launch's feedback.
    static Result<std::unique_ptr<SingleInstance>> claim(const std::string& identifier, HandOver on_hand_over);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(GApplication* application, HandOver on_hand_over);
    static gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
    static void on_activate(GApplication*, gpointer self);

    GApplication* application_;
    HandOver on_hand_over_;
};

}  // namespace morv
