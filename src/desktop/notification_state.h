// The notifications setting and the state around it: the persisted on/off switch,
// the status message and the count that the control page shows, and the queue of
// recent deliveries. One NotificationState lives for the whole process.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/broken_lock.h"
#include "common/clock.h"
#include "common/result.h"
#include "shell/app.h"

namespace morv {

inline constexpr std::string_view kNotificationSettingsName = "notifications";
inline constexpr std::string_view kSettingEnabledText = "enabled\n";
inline constexpr std::string_view kSettingDisabledText = "disabled\n";

inline constexpr std::string_view kNotificationsInitialMessage =
    "Доставка зависит от настроек уведомлений и фокусирования ОС.";
inline constexpr std::string_view kNotificationsOnMessage =
    "Уведомления включены. Разрешите их для MORV PoC в настройках ОС.";
inline constexpr std::string_view kNotificationsOffMessage = "Уведомления выключены.";
inline constexpr std::string_view kSettingsUnavailableMessage = "Настройки недоступны.";
inline constexpr std::string_view kSettingNotSavedMessage = "Не удалось сохранить настройку.";

// A notification let through recently, with the monotonic time of its delivery.
struct RecentNotification {
    std::string key;
    std::chrono::steady_clock::time_point time;
};

// The part of the state that its lock guards; the four fields always change together.
struct NotificationFields {
    std::deque<RecentNotification> recent;  // oldest first
    std::string message;
    std::uint64_t submitted = 0;
    bool enabled = false;
};

class NotificationState {
public:
    NotificationState(std::filesystem::path settings_path, bool enabled, Clock& clock);
    NotificationState(const NotificationState&) = delete;
    NotificationState& operator=(const NotificationState&) = delete;

    // Fixed at creation, so it is read without the lock.
    const std::filesystem::path& settings_path() const { return settings_path_; }
    // The monotonic clock that times the repeat suppression.
    Clock& clock() const { return *clock_; }

    GuardedLock<NotificationFields>::Guard lock() { return fields_.lock(); }

private:
    std::filesystem::path settings_path_;
    Clock* clock_;
    GuardedLock<NotificationFields> fields_;
};

// The record that the command `desktop_status` answers.
struct DesktopStatus {
    bool enabled = false;
    std::uint64_t submitted = 0;
    std::string message;
    bool tray = false;
};

// The JSON object of the record, its keys in declaration order:
// "enabled", "submitted", "message", "tray".
nlohmann::ordered_json desktop_status_json(const DesktopStatus& status);

// Reads the setting from the file; anything but exactly "enabled\n" reads as off.
// Never fails.
std::shared_ptr<NotificationState> load_notification_settings(std::filesystem::path settings_path,
                                                              Clock& clock = system_clock());

// Writes the setting through a temporary file and a rename, under the state's lock;
// the setting and the message change only once the rename has succeeded.
Status set_notifications_enabled(NotificationState& state, bool enabled);

// The setting, the count and the message, read together, and whether the tray exists.
DesktopStatus desktop_status_snapshot(NotificationState& state, App& app);

}  // namespace morv
