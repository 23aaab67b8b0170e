/*
 * Keeps the watcher's answer in the property cache of a D-Bus proxy, which registered() reads
 * without waiting for the bus. The constructor fills that cache synchronously. Later, a new owner
 * of the watcher's name or one of two host signals starts an asynchronous read, and on_answer
 * writes its reply into the same cache. The callbacks hold a bare pointer to the object, so the
 * destructor cancels and disconnects before it releases anything.
 */
#include "shell/gtk/status_notifier_host.h"

#include <cstring>

namespace morv {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";

}  // namespace

// The proxy is also made when nobody owns the watcher's name, so a watcher that starts later is
// noticed. The flag keeps this lookup from starting one.
StatusNotifierHost::StatusNotifierHost() : cancellable_(g_cancellable_new()) {
    // Made while the watcher is on the bus, the proxy has loaded its properties.
    watcher_ = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                                             kWatcherName, kWatcherPath, kWatcherInterface, nullptr, nullptr);
    if (!watcher_) return;
    // A vanished watcher takes its properties with it; a new one brings its own.
    g_signal_connect(watcher_, "notify::g-name-owner", G_CALLBACK(&StatusNotifierHost::on_owner_changed), this);
    g_signal_connect(watcher_, "g-signal", G_CALLBACK(&StatusNotifierHost::on_watcher_signal), this);
}

StatusNotifierHost::~StatusNotifierHost() {
    // Cancelling makes a pending read end with an error, so on_answer returns before it touches
    // the destroyed object.
    g_cancellable_cancel(cancellable_);
    if (watcher_) {
        g_signal_handlers_disconnect_by_data(watcher_, this);
        g_object_unref(watcher_);
    }
    g_object_unref(cancellable_);
}

bool StatusNotifierHost::registered() const {
    if (!watcher_) return false;
    GVariant* value = g_dbus_proxy_get_cached_property(watcher_, kHostProperty);
    if (!value) return false;
    // The value comes from another process, so its type is checked before it is read as a boolean;
    // another type counts as no host.
    const bool answer = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    return answer;
}

// The watcher signals hosts coming and going without a change of its property:
// read it anew.
void StatusNotifierHost::ask_watcher() {
    // The dotted method name makes the proxy call Get on the standard properties interface and not
    // on the watcher's own. The timeout of -1 means the proxy's default.
    g_dbus_proxy_call(watcher_, "org.freedesktop.DBus.Properties.Get",
                      g_variant_new("(ss)", kWatcherInterface, kHostProperty), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                      cancellable_, &StatusNotifierHost::on_answer, this);
}

void StatusNotifierHost::on_owner_changed(GObject*, GParamSpec*, gpointer self) {
    auto* host = static_cast<StatusNotifierHost*>(self);
    // Without an owner there is nobody to ask; g_free accepts the null.
    gchar* owner = g_dbus_proxy_get_name_owner(host->watcher_);
    if (owner) host->ask_watcher();
    g_free(owner);
}

void StatusNotifierHost::on_watcher_signal(GDBusProxy*, const gchar*, const gchar* signal_name, GVariant*,
                                           gpointer self) {
    if (std::strcmp(signal_name, "StatusNotifierHostRegistered") == 0 ||
        std::strcmp(signal_name, "StatusNotifierHostUnregistered") == 0) {
        static_cast<StatusNotifierHost*>(self)->ask_watcher();
    }
}

void StatusNotifierHost::on_answer(GObject* proxy, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, &error);
    if (!reply) {
        // Cancelled means `self` is gone; any other failure leaves the last answer.
        g_error_free(error);
        return;
    }
    GVariant* value = nullptr;
    // Get wraps its result in a variant: a reply of (<true>,) unpacks to the plain boolean true,
    // which is the form that registered() expects in the cache.
    g_variant_get(reply, "(v)", &value);
    g_dbus_proxy_set_cached_property(static_cast<StatusNotifierHost*>(self)->watcher_, kHostProperty, value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

}  // namespace morv
