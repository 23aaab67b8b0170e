/*
 * Finds a command by its name in a fixed table and hands the call to that command's function. Each
 * function lists the parameters it needs and gives a body to one of two runners,
 * run_immediate_command or spawn_long_command. What the body returns becomes the answer: a
 * StatusRecord as its JSON text, a Status as null or a rejection. The bodies work on states shared
 * through the application, so a state must be registered there before a command that names it can
 * succeed.
 */
#include "main/dispatcher.h"

#include <array>
#include <memory>
#include <string_view>

#include "auth/auth.h"
#include "auth/login.h"
#include "auth/sign_out.h"
#include "desktop/notification_delivery.h"
#include "desktop/notification_state.h"
#include "desktop/window_visibility.h"
#include "main/command_answer.h"
#include "main/command_parameters.h"
#include "main/immediate_command.h"
#include "main/long_command.h"
#include "updates/update_check.h"
#include "updates/update_download.h"
#include "updates/update_install.h"
#include "updates/update_state.h"

namespace morv {
namespace {

using AuthParameter = StateParameter<Auth>;
using NotificationParameter = StateParameter<NotificationState>;
using UpdateParameter = StateParameter<UpdateState>;
// `update_install` takes `Auth` as `auth`, after its `state`.
using InstallAuthParameter = StateParameter<Auth, kAuthParameterName>;

// Wrapping the text in StatusRecord selects the send_answer overload that passes it on as JSON,
// with the serialiser's member order kept.
void auth_status(CommandCall call) {
    run_immediate_command<AuthParameter>(call, [](const std::shared_ptr<Auth>& auth) {
        return StatusRecord{serialize_auth_status(auth_status_snapshot(*auth))};
    });
}

// `native_login` (resume off) and `native_resume` (resume on).
void start_login(CommandCall call, bool resume) {
    // The failure text is the answer when the body fails instead of returning a status, for
    // example on a lock whose earlier holder failed. The resume flag is captured by value because
    // the body runs after this function has returned.
    spawn_long_command<AppParameter, AuthParameter>(
        std::move(call), kLoginTaskFailure,
        [resume](const AppRef& app, const std::shared_ptr<Auth>& auth) { return login(*auth, app, resume); });
}

void native_login(CommandCall call) { start_login(std::move(call), false); }

void native_resume(CommandCall call) { start_login(std::move(call), true); }

void native_logout(CommandCall call) {
    spawn_long_command<AppParameter, AuthParameter>(
        std::move(call), kLogoutTaskFailure,
        [](const AppRef& app, const std::shared_ptr<Auth>& auth) { return logout(*auth, app); });
}

void desktop_status(CommandCall call) {
    run_immediate_command<AppParameter, NotificationParameter>(
        call, [](const AppRef& app, const std::shared_ptr<NotificationState>& state) {
            // dump() without an indent writes the compact form that StatusRecord carries.
            return StatusRecord{desktop_status_json(desktop_status_snapshot(*state, *app)).dump()};
        });
}

void notifications_enabled(CommandCall call) {
    // The boolean is supplied before the body runs, so a missing or non-boolean "enabled" ends the
    // call with the setting untouched.
    run_immediate_command<NotificationParameter, EnabledParameter>(
        call, [](const std::shared_ptr<NotificationState>& state, bool enabled) {
            return set_notifications_enabled(*state, enabled);
        });
}

void notification_test(CommandCall call) {
    run_immediate_command<AppParameter, NotificationParameter>(
        call, [](const AppRef& app, const std::shared_ptr<NotificationState>& state) {
            // Key and body are constants, so the page has no say in the text.
            return send_notification(*state, *app, kTestNotificationKey, kTestNotificationBody, false);
        });
}

void hide_windows(CommandCall call) {
    // hide_all reports nothing and ignores each window's failure, so the answer is null even if a
    // window did not hide.
    run_immediate_command<AppParameter>(call, [](const AppRef& app) {
        hide_all(*app);
        return success();
    });
}

void update_status(CommandCall call) {
    run_immediate_command<UpdateParameter>(call, [](const std::shared_ptr<UpdateState>& state) {
        return StatusRecord{serialize_update_status(update_status_snapshot(*state))};
    });
}

void update_check(CommandCall call) {
    spawn_long_command<AppParameter, UpdateParameter>(
        std::move(call), kUpdateCheckTaskFailure,
        [](const AppRef& app, const std::shared_ptr<UpdateState>& state) { return run_update_check(*state, app); });
}

void update_download(CommandCall call) {
    spawn_long_command<UpdateParameter>(std::move(call), kUpdateDownloadTaskFailure,
                                        [](const std::shared_ptr<UpdateState>& state) {
                                            return run_update_download(*state);
                                        });
}

void update_install(CommandCall call) {
    // The order of this list decides which error the page gets: with neither state registered, the
    // message names `state`, because `auth` is not looked at any more.
    spawn_long_command<AppParameter, UpdateParameter, InstallAuthParameter>(
        std::move(call), kUpdateInstallTaskFailure,
        [](const AppRef& app, const std::shared_ptr<UpdateState>& state, const std::shared_ptr<Auth>& auth) {
            return run_update_install(*state, app, *auth);
        });
}

struct CommandEntry {
    std::string_view name;
    void (*run)(CommandCall call);
};

// A command can be reached only through a row here. The array's size follows from the rows, so
// adding one needs no other change in the table.
constexpr std::array kCommands{
    CommandEntry{"auth_status", &auth_status},
    CommandEntry{"native_login", &native_login},
    CommandEntry{"native_resume", &native_resume},
    CommandEntry{"native_logout", &native_logout},
    CommandEntry{"desktop_status", &desktop_status},
    CommandEntry{"notifications_enabled", &notifications_enabled},
    CommandEntry{"notification_test", &notification_test},
    CommandEntry{"hide_windows", &hide_windows},
    CommandEntry{"update_status", &update_status},
    CommandEntry{"update_check", &update_check},
    CommandEntry{"update_download", &update_download},
    CommandEntry{"update_install", &update_install},
};

}  // namespace

bool dispatch_command(CommandCall call) {
    for (const CommandEntry& command : kCommands) {
        // The whole name must be equal, so "Auth_status" and "auth_status " with a trailing space
        // both fall through to false.
        if (command.name == call.name) {
            // The call is moved away here, so the loop has to end at once: another comparison
            // would read the name of a moved-from call.
            command.run(std::move(call));
            return true;
        }
    }
    return false;
}

}  // namespace morv
