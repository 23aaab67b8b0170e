// Whether the desktop shows status-notifier items: the session bus's watcher says
// so through IsStatusNotifierHostRegistered. The answer follows the watcher's
// signals, changes of that property, and the watcher's name coming and going; no
// watcher on the bus means no host. Main thread only.
#pragma once

#include <gio/gio.h>

namespace morv {

class StatusNotifierHost {
public:
    // Reads the watcher's answer before it returns, so that the first question
    // already has it; without a session bus there is never a host.
    StatusNotifierHost();
    ~StatusNotifierHost();
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    bool registered() const;

private:
    void ask_watcher();
    static void on_owner_changed(GObject*, GParamSpec*, gpointer self);
    static void on_watcher_signal(GDBusProxy*, const gchar* sender, const gchar* signal_name, GVariant*,
                                  gpointer self);
    static void on_answer(GObject* proxy, GAsyncResult* result, gpointer self);

    GDBusProxy* watcher_ = nullptr;
    GCancellable* cancellable_ = nullptr;
};

}  // namespace morv
