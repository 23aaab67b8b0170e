// The notification plug-in: desktop notifications and the listener for a user's
// action on one of them.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"

namespace morv {

class NotificationPlugin {
public:
    virtual ~NotificationPlugin() = default;
    // Success means the notification service took the notification over.
    virtual Status show(const std::string& title, const std::string& body) = 0;
    // Called on the plug-in's own thread, which need not be the main thread.
    virtual void set_action_listener(std::function<void()> listener) = 0;
};

}  // namespace morv
