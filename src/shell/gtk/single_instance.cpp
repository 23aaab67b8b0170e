#include "shell/gtk/single_instance.h"

#include <fstream>
#include <iterator>

#include "shell/gtk/process_end.h"

namespace morv {
namespace {

constexpr const char* kInterface = "com.morv.shell.SingleInstance";
constexpr const char* kIntrospection =
    "<node><interface name='com.morv.shell.SingleInstance'>"
    "<method name='HandOver'><arg type='as' name='args' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";
constexpr int kHandOverTimeoutMs = 10'000;

// RequestName flag and answers of the bus daemon.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

std::string object_path_for(const std::string& name) {
    std::string path = "/";
    for (char c : name) path += (c == '.') ? '/' : (c == '-') ? '_' : c;
    return path;
}

std::vector<std::string> own_command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::string working_directory() {
    gchar* cwd = g_get_current_dir();
    std::string text = cwd;
    g_free(cwd);
    return text;
}

// Whether this process now owns the name; nothing when the bus did not answer.
std::optional<bool> request_name(GDBusConnection* connection, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (!reply) return std::nullopt;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == kPrimaryOwner || answer == kAlreadyOwner;
}

[[noreturn]] void hand_over_and_end(GDBusConnection* connection, const std::string& name,
                                    const std::string& object_path) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
    for (const auto& arg : own_command_line()) g_variant_builder_add(&args, "s", arg.c_str());
    GVariant* reply = g_dbus_connection_call_sync(
        connection, name.c_str(), object_path.c_str(), kInterface, "HandOver",
        g_variant_new("(ass)", &args, working_directory().c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kHandOverTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    end_process(0);
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& identifier,
                                                              HandOver on_hand_over) {
    if (!g_dbus_is_name(identifier.c_str()) || g_dbus_is_unique_name(identifier.c_str())) {
        return fail("Идентификатор приложения не годится как имя на шине D-Bus.");
    }
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection) return fail("Сеансовая шина D-Bus недоступна.");
    std::unique_ptr<SingleInstance> instance(new SingleInstance(connection, identifier, std::move(on_hand_over)));
    if (auto registered = instance->register_object(); !registered) return registered.failure();
    const auto owned = request_name(connection, identifier);
    if (!owned) return fail("Сеансовая шина D-Bus не ответила на запрос имени приложения.");
    if (!*owned) hand_over_and_end(connection, identifier, instance->object_path_);
    return instance;
}

SingleInstance::SingleInstance(GDBusConnection* connection, std::string name, HandOver on_hand_over)
    : connection_(connection),
      name_(std::move(name)),
      object_path_(object_path_for(name_)),
      on_hand_over_(std::move(on_hand_over)) {}

SingleInstance::~SingleInstance() {
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
}

Status SingleInstance::register_object() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&SingleInstance::on_method_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, object_path_.c_str(), node->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (!registration_) return fail("Не удалось зарегистрировать объект приложения на шине D-Bus.");
    return success();
}

void SingleInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    GVariantIter* iter = nullptr;
    const gchar* cwd = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &cwd);
    std::vector<std::string> args;
    const gchar* arg = nullptr;
    while (g_variant_iter_loop(iter, "&s", &arg)) args.emplace_back(arg);
    g_variant_iter_free(iter);
    std::string directory = cwd;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    run_guarded([&] { static_cast<SingleInstance*>(self)->on_hand_over_(std::move(args), std::move(directory)); });
}

}  // namespace morv
