/*
 * Turns show() calls into libnotify objects that the plugin owns until the server closes them or
 * the show fails. The two static callbacks bring the server's signals back to the plugin:
 * activation goes to the listener, closing goes to forget(). mutex_ guards the listener and the
 * list of kept notifications, while show_mutex_ only puts callers of show() in a queue.
 */
#include "shell/gtk/libnotify_plugin.h"

#include <algorithm>
#include <utility>

namespace morv {
namespace {

// The action that the server reports when the user activates the notification itself.
constexpr const char* kDefaultAction = "default";

gboolean release_later(gpointer notification) {
    g_object_unref(notification);
    return G_SOURCE_REMOVE;
}

}  // namespace

LibnotifyPlugin::LibnotifyPlugin(std::string app_name, std::string app_id) : app_id_(std::move(app_id)) {
    // libnotify's initialisation is shared by the process, so the flag records whether this object
    // made it and the destructor undoes only that.
    if (!notify_is_initted()) initialised_here_ = notify_init(app_name.c_str());
}

LibnotifyPlugin::~LibnotifyPlugin() {
    std::lock_guard lock(mutex_);
    for (auto* notification : shown_) {
        // Both the signal and the action carry this pointer, so they are cut before the reference
        // is dropped.
        g_signal_handlers_disconnect_by_data(notification, this);
        notify_notification_clear_actions(notification);
        g_object_unref(notification);
    }
    if (initialised_here_) notify_uninit();
}

Status LibnotifyPlugin::show(const std::string& title, const std::string& body) {
    std::lock_guard show_lock(show_mutex_);
    NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), app_id_.c_str());
    notify_notification_set_hint_string(notification, "desktop-entry", app_id_.c_str());
    notify_notification_add_action(notification, kDefaultAction, "Открыть",
                                   NOTIFY_ACTION_CALLBACK(on_default_action), this, nullptr);
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), this);
    {
        // Kept before it is shown: the server may close it before show returns.
        std::lock_guard lock(mutex_);
        shown_.push_back(notification);
    }
    // mutex_ is free again here, so forget() can take it if a close is reported during the call.
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        g_clear_error(&error);
        forget(notification);
        return fail("Сервер уведомлений не принял уведомление.");
    }
    return success();
}

void LibnotifyPlugin::set_action_listener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void LibnotifyPlugin::on_default_action(NotifyNotification*, char*, void* self) {
    auto* plugin = static_cast<LibnotifyPlugin*>(self);
    std::function<void()> listener;
    {
        std::lock_guard lock(plugin->mutex_);
        // Copied so that the listener runs unlocked and may itself call show() or
        // set_action_listener().
        listener = plugin->listener_;
    }
    if (listener) listener();
}

void LibnotifyPlugin::on_closed(NotifyNotification* notification, void* self) {
    static_cast<LibnotifyPlugin*>(self)->forget(notification);
}

void LibnotifyPlugin::forget(NotifyNotification* notification) {
    std::lock_guard lock(mutex_);
    auto found = std::find(shown_.begin(), shown_.end(), notification);
    // Only the call that finds the notification in the list gives up its reference, so a second
    // call for it does nothing.
    if (found == shown_.end()) return;
    shown_.erase(found);
    g_signal_handlers_disconnect_by_data(notification, this);
    notify_notification_clear_actions(notification);
    // Released from the main loop, not inside the signal that reports the close.
    g_idle_add(release_later, notification);
}

}  // namespace morv
