// Support for the desktop tests inside the private desktop session: the
// NotificationState registered once in the test process's shell, its settings
// file and QA log in a temporary folder of the session.
#pragma once

#include <filesystem>
#include <memory>

#include "desktop/desktop_test_support.h"
#include "desktop/notification_state.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {

inline const std::filesystem::path& session_data_dir() {
    static TestFolder folder;
    return folder.path();
}

// Registered on first use; every test of the process shares it.
inline NotificationState& session_state() {
    static const std::shared_ptr<NotificationState> state = [] {
        auto made = load_notification_settings(session_data_dir() / "notifications");
        test_app()->states().add(made);
        return made;
    }();
    return *state;
}

inline std::filesystem::path session_log_path() { return session_data_dir() / "qa-runtime.jsonl"; }

}  // namespace morv::testing
