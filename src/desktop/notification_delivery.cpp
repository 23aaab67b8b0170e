/*
 * Decides whether a notification may be shown, hands it to the shell and records the outcome in
 * NotificationState. The two wrappers supply key, text and focus rule, and send_notification does
 * the work in three stages: the focus check, a locked stage that tests the setting and enters the
 * key, and a second locked stage that settles the result. The key goes in before the show and
 * comes out again if the show is refused.
 */
#include "desktop/notification_delivery.h"

#include <algorithm>
#include <string>

namespace morv {
namespace {

// Walks the windows in the shell's order; a query that fails counts as yes.
bool focused_window_present(App& app) {
    // Visibility is asked first, so a hidden window's focus is not queried. A result's value is
    // read only after ok().
    for (const WindowRef& window : app.windows()) {
        Result<bool> visible = window->is_visible();
        if (visible.ok() && !*visible) continue;
        Result<bool> focused = window->is_focused();
        if (focused.ok() && !*focused) continue;
        return true;
    }
    return false;
}

// An entry stamped later than `now` has a negative age, so it stays, as one of age 0 would.
void forget_old_entries(std::deque<RecentNotification>& recent, std::chrono::steady_clock::time_point now) {
    // Age 59.9 s stays and age 60 s goes, so a repeat exactly 60 seconds later is let through.
    std::erase_if(recent, [now](const RecentNotification& entry) {
        return now - entry.time >= kRepeatWindow;
    });
}

bool holds_key(const std::deque<RecentNotification>& recent, std::string_view key) {
    return std::any_of(recent.begin(), recent.end(),
                       [key](const RecentNotification& entry) { return entry.key == key; });
}

}  // namespace

Status send_notification(NotificationState& state, App& app, std::string_view key, std::string_view body,
                         bool skip_when_focused) {
    if (skip_when_focused && focused_window_present(app)) return success();

    {
        auto fields = state.lock();
        // Returning here leaves the queue and the message untouched.
        if (!fields->enabled) return fail(std::string(kEnableNotificationsFirstMessage));
        const auto now = state.clock().monotonic_now();
        forget_old_entries(fields->recent, now);
        // A suppressed repeat counts as success and does not renew the entry's time, so steady
        // repeats cannot extend the suppression.
        if (holds_key(fields->recent, key)) {
            fields->message = kRepeatSuppressedMessage;
            return success();
        }
        if (fields->recent.size() >= kRecentLimit) fields->recent.pop_front();
        // Entered before showing, so a repeat that arrives while this one is shown is suppressed.
        fields->recent.push_back(RecentNotification{.key = std::string(key), .time = now});
    }

    const Status shown = app.notifications().show(std::string(kNotificationTitle), std::string(body));

    // The lock was released during the show, so the fields may have changed and are locked afresh.
    auto fields = state.lock();
    if (!shown) {
        // Forgetting the key lets an immediate retry through instead of being suppressed for a
        // delivery that failed.
        std::erase_if(fields->recent, [key](const RecentNotification& entry) { return entry.key == key; });
        return fail(std::string(kNotificationRefusedMessage));
    }
    ++fields->submitted;
    fields->message = kNotificationHandedOverMessage;
    return success();
}

Status send_test_notification(NotificationState& state, App& app) {
    return send_notification(state, app, kTestNotificationKey, kTestNotificationBody, false);
}

// The generation is part of the key: repeats for generation 7 share "session-lost:7", while
// generation 8 is not held back by them.
void notify_session_lost(NotificationState& state, App& app, std::uint64_t generation) {
    const std::string key = std::string(kSessionLostKeyPrefix) + std::to_string(generation);
    (void)send_notification(state, app, key, kSessionLostBody, true);
}

}  // namespace morv
