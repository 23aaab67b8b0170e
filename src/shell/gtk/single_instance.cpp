#include "shell/gtk/single_instance.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "shell/gtk/process_end.h"

// Last: Xlib's macros (Status, None, Bool) would hide names of the headers above.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace morv {
namespace {

constexpr auto kHandOverTime = std::chrono::seconds(10);
// The keys of a hand-over's platform data that carry the launcher's token.
constexpr const char* kActivationTokenKey = "activation-token";
constexpr const char* kStartupIdKey = "desktop-startup-id";
// Where a process that hands over its command line would take printed text; this
// application prints none.
constexpr const char* kCommandLinePath = "/org/gtk/Application/CommandLine";

std::vector<std::string> nul_separated_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// A variable of the environment that the process was started with: the toolkit
// takes the startup id out of the environment while it initialises.
std::optional<std::string> initial_environment_value(std::string_view name) {
    for (const auto& entry : nul_separated_file("/proc/self/environ")) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::string working_directory() {
    gchar* cwd = g_get_current_dir();
    std::string text = cwd;
    g_free(cwd);
    return text;
}

// The hand-over's platform data: the working directory and the launcher's tokens.
GVariant* hand_over_platform_data() {
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&data, "{sv}", "cwd", g_variant_new_bytestring(working_directory().c_str()));
    const std::pair<const char*, const char*> tokens[] = {{"XDG_ACTIVATION_TOKEN", kActivationTokenKey},
                                                          {"DESKTOP_STARTUP_ID", kStartupIdKey}};
    for (const auto& [variable, key] : tokens) {
        const auto value = initial_environment_value(variable);
        if (value && !value->empty() && g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) {
            g_variant_builder_add(&data, "{sv}", key, g_variant_new_string(value->c_str()));
        }
    }
    return g_variant_builder_end(&data);
}

GVariant* own_command_line() {
    const auto args = nul_separated_file("/proc/self/cmdline");
    std::vector<const gchar*> pointers;
    for (const auto& arg : args) pointers.push_back(arg.c_str());
    return g_variant_new_bytestring_array(pointers.data(), static_cast<gssize>(pointers.size()));
}

// Cancels the bus calls of a start once its time for the hand-over is up, unless
// the start is over first. A later process waits for the running one twice: while
// it registers (the registration asks the running instance for its actions) and
// while it hands over.
class HandOverDeadline {
public:
    HandOverDeadline() : cancellable_(g_cancellable_new()) {
        watch_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!over_changed_.wait_for(lock, kHandOverTime, [this] { return over_; })) {
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~HandOverDeadline() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        over_changed_.notify_all();
        watch_.join();
        g_object_unref(cancellable_);
    }
    HandOverDeadline(const HandOverDeadline&) = delete;
    HandOverDeadline& operator=(const HandOverDeadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable over_changed_;
    bool over_ = false;
    std::thread watch_;
};

// GApplication's own hand-over of a command line, which the running instance
// answers once it has taken it.
void hand_over(GApplication* application, GCancellable* cancellable) {
    GVariant* reply = g_dbus_connection_call_sync(
        g_application_get_dbus_connection(application), g_application_get_application_id(application),
        g_application_get_dbus_object_path(application), "org.gtk.Application", "CommandLine",
        g_variant_new("(o@aay@a{sv})", kCommandLinePath, own_command_line(), hand_over_platform_data()), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, cancellable, nullptr);
    if (reply) g_variant_unref(reply);
}

// The launcher's token of a hand-over or an activation: the one of the display
// backend's own kind, else the other one.
const gchar* launch_token(GVariant* platform_data, const char* own_key, const char* other_key) {
    const gchar* token = nullptr;
    if (g_variant_lookup(platform_data, own_key, "&s", &token)) return token;
    if (g_variant_lookup(platform_data, other_key, "&s", &token)) return token;
    return nullptr;
}

// The toolkit brings the next window that it presents to the front with the
// launch's token (the X11 backend with the launch's time, the Wayland backend
// through an activation) and then ends that launch's feedback. No token takes an
// earlier launch's away. A launcher may give both kinds; the X11 backend ends the
// feedback of its startup id only, the Wayland backend that of its activation token.
void give_token_to_display(GdkDisplay* display, GVariant* platform_data) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        gdk_x11_display_set_startup_notification_id(display,
                                                    launch_token(platform_data, kStartupIdKey, kActivationTokenKey));
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        gdk_wayland_display_set_startup_notification_id(
            display, launch_token(platform_data, kActivationTokenKey, kStartupIdKey));
    }
#endif
}

struct MorvInstanceApplication {
    GApplication parent;
};

struct MorvInstanceApplicationClass {
    GApplicationClass parent_class;
};

G_DEFINE_TYPE(MorvInstanceApplication, morv_instance_application, G_TYPE_APPLICATION)

void before_emit(GApplication* application, GVariant* platform_data) {
    G_APPLICATION_CLASS(morv_instance_application_parent_class)->before_emit(application, platform_data);
    if (GdkDisplay* display = gdk_display_get_default()) give_token_to_display(display, platform_data);
}

void morv_instance_application_class_init(MorvInstanceApplicationClass* application_class) {
    application_class->parent_class.before_emit = &before_emit;
}

void morv_instance_application_init(MorvInstanceApplication*) {}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& identifier,
                                                              HandOver on_hand_over) {
    if (!g_application_id_is_valid(identifier.c_str())) {
        return fail("Идентификатор приложения не годится как имя на шине D-Bus.");
    }
    auto* application = G_APPLICATION(g_object_new(morv_instance_application_get_type(), "application-id",
                                                   identifier.c_str(), "flags", G_APPLICATION_HANDLES_COMMAND_LINE,
                                                   nullptr));
    std::unique_ptr<SingleInstance> instance(new SingleInstance(application, std::move(on_hand_over)));
    GError* error = nullptr;
    {
        const HandOverDeadline deadline;
        if (g_application_register(application, deadline.cancellable(), &error) &&
            g_application_get_is_remote(application)) {
            hand_over(application, deadline.cancellable());
            end_process(0);
        }
    }
    if (error) {
        // Only a later process's registration waits long enough to run out of time.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) end_process(0);
        g_error_free(error);
        return fail("Не удалось зарегистрировать приложение на шине D-Bus.");
    }
    // Without a bus the application would go on as one of many.
    if (!g_application_get_dbus_connection(application)) return fail("Сеансовая шина D-Bus недоступна.");
    return instance;
}

SingleInstance::SingleInstance(GApplication* application, HandOver on_hand_over)
    : application_(application), on_hand_over_(std::move(on_hand_over)) {
    g_signal_connect(application_, "command-line", G_CALLBACK(&SingleInstance::on_command_line), this);
    g_signal_connect(application_, "activate", G_CALLBACK(&SingleInstance::on_activate), this);
}

SingleInstance::~SingleInstance() {
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

gint SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
    gint count = 0;
    gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
    std::vector<std::string> args(arguments, arguments + count);
    g_strfreev(arguments);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    std::string directory = cwd ? cwd : "";
    run_guarded([&] { static_cast<SingleInstance*>(self)->on_hand_over_(std::move(args), std::move(directory)); });
    return 0;
}

void SingleInstance::on_activate(GApplication*, gpointer self) {
    run_guarded([&] { static_cast<SingleInstance*>(self)->on_hand_over_({}, {}); });
}

}  // namespace morv
