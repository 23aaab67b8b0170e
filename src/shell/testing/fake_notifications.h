// The notification plug-in for unit tests: records every notification it is asked
// to show, refuses them on demand, and lets a test act on a notification.
// Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/notifications.h"
#include "shell/testing/failure_switches.h"

namespace morv::testing {

struct NotificationRequest {
    std::string title;
    std::string body;
    bool delivered = false;  // false when the fake refused it
};

class FakeNotifications final : public NotificationPlugin {
public:
    FakeNotifications() : failures_({"show"}) {}

    Status show(const std::string& title, const std::string& body) override;
    void set_action_listener(std::function<void()> listener) override;

    // fail("show") makes the notification service refuse every notification.
    void fail(std::string_view operation, std::string message = {}) { failures_.fail(operation, std::move(message)); }
    void succeed(std::string_view operation) { failures_.succeed(operation); }

    // Every request to show, refused ones included, in order.
    std::vector<NotificationRequest> requests() const;
    // Only the notifications the service took over.
    std::vector<NotificationRequest> delivered() const;

    bool has_action_listener() const;
    // Calls the listener on this thread as the user's action on a notification
    // would; answers false when none is set.
    bool fire_action();

private:
    FailureSwitches failures_;
    mutable std::mutex mutex_;
    std::vector<NotificationRequest> requests_;
    std::function<void()> listener_;
};

}  // namespace morv::testing
