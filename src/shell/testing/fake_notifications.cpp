/*
 * Turns each show() into a stored request marked delivered or refused, and keeps one listener that
 * fire_action() calls on demand. The lock covers only the lists and the listener slot, never the
 * listener's run.
 */
#include "shell/testing/fake_notifications.h"

#include <algorithm>
#include <utility>

namespace morv::testing {

Status FakeNotifications::show(const std::string& title, const std::string& body) {
    std::optional<std::string> failure = failures_.failure_of("show");
    {
        std::lock_guard lock(mutex_);
        // The switch is read once, so the delivered flag and the returned status agree.
        requests_.push_back(NotificationRequest{title, body, !failure});
    }
    if (failure) return morv::fail(std::move(*failure));
    return success();
}

void FakeNotifications::set_action_listener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<NotificationRequest> FakeNotifications::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<NotificationRequest> FakeNotifications::delivered() const {
    // requests() takes the lock itself, so it must not be held here; the filter then works on a
    // private copy.
    std::vector<NotificationRequest> taken = requests();
    std::erase_if(taken, [](const NotificationRequest& request) { return !request.delivered; });
    return taken;
}

bool FakeNotifications::has_action_listener() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(listener_);
}

bool FakeNotifications::fire_action() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        // Copied so the listener can run unlocked and may itself call show() or set a new
        // listener.
        listener = listener_;
    }
    if (!listener) return false;
    listener();
    return true;
}

}  // namespace morv::testing
