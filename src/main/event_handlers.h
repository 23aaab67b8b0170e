// The program's answers to the menus, the windows, the shell's run events and a
// second start of the program. All but the threads they start run on the main
// thread and take no lock.
#pragma once

#include <string>
#include <vector>

#include "shell/events.h"

namespace morv {

// "open-morv": open_morv. "show-control": show_control. "hide-morv": hide_all.
// "sign-out": logout on a thread of its own, not waited for; an Auth that is not
// registered is an unrecoverable error. "quit-morv": an exit request with code 0.
// Identifiers are compared whole, byte for byte; any other does nothing.
void handle_menu_event(const AppRef& app, const MenuEvent& event);

// A close request while the tray "morv-tray" exists is refused: the window is
// asked to hide (a failure is ignored) and "close_to_tray" is written. The
// destruction of the window labelled "control" closes the cabinet and requests
// the exit with code 0.
void handle_window_event(const AppRef& app, const WindowRef& window, const WindowEvent& event);

// Writes "quit_requested" for every exit request, and refuses none.
void handle_run_event(const AppRef& app, const RunEvent& event);

// The hand-over from a second start: open_morv; the arguments are not read.
void handle_second_instance(const AppRef& app, std::vector<std::string> args, std::string cwd);

// Shows the control window when no Auth is registered; otherwise starts the
// cabinet re-open on a thread of its own, not waited for.
void open_morv(const AppRef& app);

}  // namespace morv
