/*
 * Routes events from the shell to actions: menu identifiers go through a table, window and run
 * events are chosen by kind, and a second start goes straight to the open action. Sign-out and the
 * cabinet re-open run on plain threads that own a reference to the Auth and to the application;
 * the rest is done on the calling thread before the handler returns.
 */
#include "main/event_handlers.h"

#include <memory>
#include <string_view>
#include <utility>

#include "auth/auth.h"
#include "auth/cabinet_close.h"
#include "auth/cabinet_reopen.h"
#include "auth/sign_out.h"
#include "common/plain_thread.h"
#include "desktop/runtime_log.h"
#include "desktop/tray.h"
#include "desktop/window_visibility.h"
#include "shell/app.h"

namespace morv {
namespace {

constexpr int kExitCode = 0;

void start_sign_out(const AppRef& app) {
    // The lookup runs while the captures are built, so a missing Auth fails on the calling thread,
    // not on the new one. mutable lets the captured auth be moved on.
    spawn_plain_thread([auth = app->states().get<Auth>(), app]() mutable {
        auth_worker_thread(std::move(auth), std::move(app));
    });
}

struct MenuChoice {
    std::string_view id;
    void (*action)(const AppRef&);
};

constexpr MenuChoice kMenuChoices[] = {
    {"open-morv", &open_morv},
    {"show-control", [](const AppRef& app) { show_control(*app); }},
    {"hide-morv", [](const AppRef& app) { hide_all(*app); }},
    {"sign-out", &start_sign_out},
    {"quit-morv", [](const AppRef& app) { app->request_exit(kExitCode); }},
};

}  // namespace

void handle_menu_event(const AppRef& app, const MenuEvent& event) {
    for (const MenuChoice& choice : kMenuChoices) {
        if (choice.id == event.id) return choice.action(app);
    }
}

void handle_window_event(const AppRef& app, const WindowRef& window, const WindowEvent& event) {
    switch (event.kind) {
        case WindowEvent::Kind::close_requested:
            // Returning without a refusal lets the window close.
            if (!app->has_tray(std::string(kTrayId))) return;
            event.refuse_close();
            (void)window->hide();
            // Writing the line looks at the windows, so the hide comes first.
            write_runtime_log(*app, "close_to_tray");
            return;
        case WindowEvent::Kind::destroyed:
            // A destroyed event of the cabinet ends here, so closing it below cannot request a
            // second exit.
            if (window->label() != kControlWindowLabel) return;
            close_cabinet(app);
            app->request_exit(kExitCode);
            return;
        case WindowEvent::Kind::other:
            return;
    }
}

void handle_run_event(const AppRef& app, const RunEvent& event) {
    if (event.kind == RunEvent::Kind::exit_requested) write_runtime_log(*app, "quit_requested");
}

void handle_second_instance(const AppRef& app, std::vector<std::string> /*args*/, std::string /*cwd*/) {
    open_morv(app);
}

void open_morv(const AppRef& app) {
    // Unlike get in the sign-out, try_get yields null for a missing Auth, which leads to the
    // control window.
    std::shared_ptr<Auth> auth = app->states().try_get<Auth>();
    if (!auth) return show_control(*app);
    spawn_plain_thread([auth = std::move(auth), app]() mutable {
        cabinet_open_thread(std::move(auth), std::move(app));
    });
}

}  // namespace morv
