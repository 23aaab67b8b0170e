// Desktop notifications through the session's notification server
// (org.freedesktop.Notifications), by libnotify. Every notification names the
// program to the desktop: its application icon and its "desktop-entry" hint are
// the application identifier, which is also the name of the desktop entry and of
// the installed icon.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <libnotify/notify.h>

#include "shell/notifications.h"

namespace morv {

class LibnotifyPlugin : public NotificationPlugin {
public:
    LibnotifyPlugin(std::string app_name, std::string app_id);
    ~LibnotifyPlugin() override;
    LibnotifyPlugin(const LibnotifyPlugin&) = delete;
    LibnotifyPlugin& operator=(const LibnotifyPlugin&) = delete;

    // Safe from any thread; blocks until the server has answered.
    Status show(const std::string& title, const std::string& body) override;
    // The listener runs on the thread of the default GLib main context, where the
    // server's report of an activated notification arrives.
    void set_action_listener(std::function<void()> listener) override;

private:
    static void on_default_action(NotifyNotification* notification, char* action, void* self);
    static void on_closed(NotifyNotification* notification, void* self);
    void forget(NotifyNotification* notification);

    std::string app_id_;
    bool initialised_here_ = false;
    std::mutex show_mutex_;  // libnotify's connection setup is not made for concurrent callers
    std::mutex mutex_;
    std::function<void()> listener_;
    // Shown notifications are kept until the server closes them, so that their
    // action can still be reported.
    std::vector<NotifyNotification*> shown_;
};

}  // namespace morv
