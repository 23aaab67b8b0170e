// Desktop notifications through the shell's notification plug-in, gated by the
// focus of the program's windows, the setting and a 60-second repeat suppression
// by key.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "desktop/notification_state.h"
#include "shell/app.h"

namespace morv {

inline constexpr std::string_view kNotificationTitle = "MORV · Desktop QA";
inline constexpr std::chrono::seconds kRepeatWindow{60};
inline constexpr std::size_t kRecentLimit = 64;

inline constexpr std::string_view kTestNotificationKey = "qa-test";
inline constexpr std::string_view kTestNotificationBody =
    "Тестовое уведомление MORV. Биржевые операции не выполнялись.";
inline constexpr std::string_view kSessionLostKeyPrefix = "session-lost:";
inline constexpr std::string_view kSessionLostBody =
    "Сессия завершена. Кабинет закрыт. Откройте MORV и войдите заново.";

inline constexpr std::string_view kEnableNotificationsFirstMessage = "Сначала включите уведомления.";
inline constexpr std::string_view kRepeatSuppressedMessage = "Повтор события подавлен на 60 секунд.";
inline constexpr std::string_view kNotificationHandedOverMessage =
    "Уведомление передано ОС. Показ баннера не подтверждён.";
inline constexpr std::string_view kNotificationRefusedMessage = "Не удалось передать уведомление ОС.";

// Shows the notification unless, with `skip_when_focused`, a visible window of the
// program has the focus (a failed query counts as yes), or the key was let through
// less than 60 seconds ago. Refused while notifications are off. No lock is held
// during the window queries or while the notification is shown.
Status send_notification(NotificationState& state, App& app, std::string_view key, std::string_view body,
                         bool skip_when_focused);

// The QA test of the control page: key "qa-test", never skipped for focus.
Status send_test_notification(NotificationState& state, App& app);

// The notice that the cabinet's session ended in the background; skipped while a
// window of the program has the focus. The outcome reaches only the state's message.
void notify_session_lost(NotificationState& state, App& app, std::uint64_t generation);

}  // namespace morv
