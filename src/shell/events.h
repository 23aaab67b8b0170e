// Events the shell delivers to the program's handlers on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/window.h"

namespace morv {

class App;
using AppRef = std::shared_ptr<App>;

struct MenuEvent {
    std::string id;
};

struct WindowEvent {
    enum class Kind { close_requested, destroyed, other } kind = Kind::other;
    // Set by a handler of a close request to keep the window.
    bool* keep_open = nullptr;

    void refuse_close() const {
        if (keep_open) *keep_open = true;
    }
};

struct RunEvent {
    enum class Kind { ready, exit_requested, exit, other } kind = Kind::other;
    std::optional<int> exit_code;
};

using MenuEventHandler = std::function<void(const AppRef&, const MenuEvent&)>;
using WindowEventHandler = std::function<void(const AppRef&, const WindowRef&, const WindowEvent&)>;
using RunEventHandler = std::function<void(const AppRef&, const RunEvent&)>;
using SecondInstanceHandler =
    std::function<void(const AppRef&, std::vector<std::string> args, std::string cwd)>;
using SetupHook = std::function<Status(const AppRef&)>;

}  // namespace morv
