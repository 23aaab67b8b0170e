// One running instance per application identifier. The first process owns the
// identifier as a name on the session bus and serves the hand-over there; a later
// process hands its command line and working directory over to it and ends.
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

    // Claims the name for this process, which keeps it until it ends. When another process owns it already, this
    // hands the command line and the working directory over to it, waits at most
    // 10 seconds for it to take them, and ends the process with exit code 0 whatever
    // the outcome. `on_hand_over` runs on the main loop for each later process.
    static Result<std::unique_ptr<SingleInstance>> claim(const std::string& identifier, HandOver on_hand_over);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(GDBusConnection* connection, std::string name, HandOver on_hand_over);
    Status register_object();
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    GDBusConnection* connection_;
    std::string name_;
    std::string object_path_;
    HandOver on_hand_over_;
    guint registration_ = 0;
};

}  // namespace morv
