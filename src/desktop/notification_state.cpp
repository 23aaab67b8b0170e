/*
 * Loads and saves the notifications switch and builds the status record for the control page.
 * Loading fixes the settings path and the starting value of a NotificationState; later changes go
 * to the file first and reach the fields only if that worked. The fields are read and written
 * under the state's lock, while the path needs none.
 */
#include "desktop/notification_state.h"

#include <system_error>
#include <utility>

#include "common/own_file.h"
#include "desktop/tray.h"

namespace morv {
namespace {

// Reads at most one byte more than the "enabled\n" text, which is all that tells
// the one accepted contents apart from every other.
bool setting_file_says_enabled(const std::filesystem::path& path) {
    // The text is 8 bytes and the limit 9, so a longer file that merely begins with it does not
    // pass as equal.
    return read_own_file(path, kSettingEnabledText.size() + 1) == kSettingEnabledText;
}

}  // namespace

// Only the clock's address is kept, so the clock must outlive the state.
NotificationState::NotificationState(std::filesystem::path settings_path, bool enabled, Clock& clock)
    : settings_path_(std::move(settings_path)),
      clock_(&clock),
      fields_(NotificationFields{.recent = {},
                                 .message = std::string(kNotificationsInitialMessage),
                                 .submitted = 0,
                                 .enabled = enabled}) {}

nlohmann::ordered_json desktop_status_json(const DesktopStatus& status) {
    // The ordered type keeps keys in the order they are inserted, so these assignments set the
    // output order.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["enabled"] = status.enabled;
    json["submitted"] = status.submitted;
    json["message"] = status.message;
    json["tray"] = status.tray;
    return json;
}

std::shared_ptr<NotificationState> load_notification_settings(std::filesystem::path settings_path,
                                                              Clock& clock) {
    // Must come before the path is moved into the state on the next line.
    const bool enabled = setting_file_says_enabled(settings_path);
    return std::make_shared<NotificationState>(std::move(settings_path), enabled, clock);
}

Status set_notifications_enabled(NotificationState& state, bool enabled) {
    // Held across the file work, so two concurrent switches cannot leave the file and the field
    // disagreeing.
    auto fields = state.lock();

    const std::filesystem::path& settings_path = state.settings_path();
    const std::filesystem::path folder = settings_path.parent_path();
    // A bare file name such as "notifications" has no parent path and is refused.
    if (folder.empty()) return fail(std::string(kSettingsUnavailableMessage));
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder, error);
    if (error) return fail(std::string(kSettingsUnavailableMessage));

    std::filesystem::path temporary = settings_path;
    // Turns "notifications" into "notifications.tmp" in the same folder, so the rename does not
    // cross file systems.
    temporary.replace_extension("tmp");
    if (!replace_own_file(settings_path, temporary, enabled ? kSettingEnabledText : kSettingDisabledText, 0666)) {
        return fail(std::string(kSettingNotSavedMessage));
    }

    fields->enabled = enabled;
    fields->message = enabled ? kNotificationsOnMessage : kNotificationsOffMessage;
    return success();
}

DesktopStatus desktop_status_snapshot(NotificationState& state, App& app) {
    // Asked before locking, so the state is not held during a call into the shell.
    const bool tray = app.has_tray(std::string(kTrayId));
    auto fields = state.lock();
    return DesktopStatus{
        .enabled = fields->enabled, .submitted = fields->submitted, .message = fields->message, .tray = tray};
}

}  // namespace morv
