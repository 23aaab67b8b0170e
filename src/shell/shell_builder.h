// What the program registers with the shell before it is built. A backend builds
// and runs an application from it (see shell/gtk/gtk_shell.h, shell/testing/).
#pragma once

#include <string>
#include <vector>

#include "shell/command_call.h"
#include "shell/events.h"

namespace morv {

enum class PluginKind { notification, updater, single_instance };

struct ShellBuilder {
    std::vector<PluginKind> plugins;  // initialised in this order when the shell is built
    SecondInstanceHandler on_second_instance;
    CommandDispatcher dispatcher;
    SetupHook setup;
    std::vector<MenuEventHandler> menu_handlers;
    std::vector<WindowEventHandler> window_handlers;

    ShellBuilder& plugin(PluginKind kind) {
        plugins.push_back(kind);
        return *this;
    }
    ShellBuilder& single_instance(SecondInstanceHandler handler) {
        plugins.push_back(PluginKind::single_instance);
        on_second_instance = std::move(handler);
        return *this;
    }
    ShellBuilder& command_dispatcher(CommandDispatcher handler) {
        dispatcher = std::move(handler);
        return *this;
    }
    ShellBuilder& setup_hook(SetupHook hook) {
        setup = std::move(hook);
        return *this;
    }
    ShellBuilder& menu_event_handler(MenuEventHandler handler) {
        menu_handlers.push_back(std::move(handler));
        return *this;
    }
    ShellBuilder& window_event_handler(WindowEventHandler handler) {
        window_handlers.push_back(std::move(handler));
        return *this;
    }
};

}  // namespace morv
