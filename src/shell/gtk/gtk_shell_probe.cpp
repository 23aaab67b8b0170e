// A program on the GTK shell for the tests of whole processes: start-up, setup,
// exit requests, fatal errors and the single-instance hand-over.
//
//   gtk_shell_probe setup-fails
//   gtk_shell_probe exit CODE            (requested from another thread during setup)
//   gtk_shell_probe quit-item            (the menu's predefined quit item)
//   gtk_shell_probe unrecoverable        (from the run-event handler)
//   gtk_shell_probe wait                 (until a signal ends it)
//   gtk_shell_probe single IDENTIFIER FILE [ARGS...]
//
// In "single", the first process records "setup" and each hand-over as
// "second[ ARGS] in CWD[ token TOKEN]", with the launch token that the display holds
// while the hand-over runs.
// Run events go to standard output as "run:<event>[:<code>]" lines.
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "common/unrecoverable.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_test_shell.h"
#include "shell/gtk/launch_token_of_display.h"

namespace {

using namespace morv;

void print_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void print_run_event(const RunEvent& event) {
    static constexpr const char* kNames[] = {"ready", "exit_requested", "exit", "other"};
    std::string line = std::string("run:") + kNames[static_cast<int>(event.kind)];
    if (event.kind != RunEvent::Kind::ready) {
        line += ':';
        line += event.exit_code ? std::to_string(*event.exit_code) : "none";
    }
    print_line(line);
}

void append_line(const std::string& file, const std::string& line) { std::ofstream(file, std::ios::app) << line << "\n"; }

WindowSettings probe_window() {
    WindowSettings settings;
    settings.label = "control";
    settings.content = WindowContent::local_page("index.html");
    settings.inner_size = {320, 240};
    return settings;
}

int run_probe(const std::vector<std::string>& args) {
    const std::string mode = args.empty() ? "" : args[0];
    std::string identifier = "com.morv.probe.p" + std::to_string(getpid());
    ShellBuilder builder;
    RunEventHandler on_run = [](const AppRef&, const RunEvent& event) { print_run_event(event); };

    if (mode == "setup-fails") {
        builder.setup_hook([](const AppRef&) -> Status { return fail("нет папки данных"); });
    } else if (mode == "exit" && args.size() == 2) {
        const int code = std::stoi(args[1]);
        builder.setup_hook([code](const AppRef& app) -> Status {
            std::thread([app, code] { app->request_exit(code); }).detach();
            return success();
        });
    } else if (mode == "quit-item") {
        builder.setup_hook([](const AppRef& app) -> Status {
            if (auto set = app->set_app_menu(AppMenu{{Submenu{"MORV", {PredefinedItem::quit}}}}); !set) return set;
            auto window = app->build_window(probe_window());
            if (!window) return window.failure();
            return success();
        });
        on_run = [](const AppRef& app, const RunEvent& event) {
            print_run_event(event);
            if (event.kind != RunEvent::Kind::ready) return;
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next) {
                gtk_accel_groups_activate(G_OBJECT(item->data), GDK_KEY_q, GDK_CONTROL_MASK);
            }
            g_list_free(toplevels);
            (void)app;
        };
    } else if (mode == "unrecoverable") {
        on_run = [](const AppRef&, const RunEvent& event) {
            if (event.kind == RunEvent::Kind::ready) unrecoverable("a broken invariant");
        };
    } else if (mode == "wait") {
        on_run = [](const AppRef&, const RunEvent& event) { print_run_event(event); };
    } else if (mode == "single" && args.size() >= 3) {
        identifier = args[1];
        const std::string file = args[2];
        builder.single_instance([file](const AppRef&, std::vector<std::string> second_args, std::string cwd) {
            std::string line = "second";
            // After the program, the mode, the identifier and the file.
            for (std::size_t i = 4; i < second_args.size(); ++i) line += " " + second_args[i];
            line += " in " + cwd;
            if (const auto token = morv::testing::launch_token_of_display(); !token.empty()) line += " token " + token;
            append_line(file, line);
        });
        builder.setup_hook([file](const AppRef&) -> Status {
            append_line(file, "setup");
            return success();
        });
        on_run = [](const AppRef&, const RunEvent& event) {
            if (event.kind == RunEvent::Kind::ready) print_line("ready");
        };
    } else {
        std::fprintf(stderr, "unknown probe mode\n");
        return 2;
    }
    auto shell = build_gtk_shell(std::move(builder), morv::testing::test_context(identifier));
    if (!shell) {
        std::fprintf(stderr, "Unable to start the probe: %s\n", shell.message().c_str());
        return 101;
    }
    (*shell)->run(std::move(on_run));
}

}  // namespace

int main(int argc, char** argv) { return run_probe(std::vector<std::string>(argv + 1, argv + argc)); }
