// The baseline of the start-up benchmark: a bare GTK window with one web view that
// loads the program's built control page from a URI scheme of its own and answers
// the page's status polls with fixed answers of the program's shape, through a
// user script and a script message handler; the page's "hide" button hides the
// window, as the program's does. Of the program it takes only the built page, its
// global API script, the serving of the page's files and the engine settings that
// the program gives its web contexts and local pages; what the program costs
// beyond this is its own.
//
// Run inside a desktop session; benchmarks/startup_side_by_side.py starts it.
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "context/generated_context.h"
#include "shell/asset_server.h"
#include "shell/global_api_script.h"
#include "shell/gtk/engine_settings.h"

namespace {

constexpr const char* kScheme = "barewindow";
constexpr const char* kPageAddress = "barewindow://localhost/index.html";
constexpr const char* kTitle = "Bare WebKitGTK window";
constexpr int kWidth = 800;
constexpr int kHeight = 840;

// What a freshly started program answers to each status poll, in its key order.
// The reply texts are {"ok": bool, "value": answer}, as the page's invoke reads them.
std::string reply_for(const std::string& name) {
    if (name == "auth_status") {
        return R"({"ok":true,"value":{"phase":"signed_out","user_id":null,)"
               R"("message":"Войдите через системный браузер."}})";
    }
    if (name == "desktop_status") {
        return R"({"ok":true,"value":{"enabled":false,"submitted":0,)"
               R"("message":"Доставка зависит от настроек уведомлений и фокусирования ОС.","tray":true}})";
    }
    if (name == "update_status") {
        return R"({"ok":true,"value":{"enabled":true,"busy":false,"phase":"idle","version":null,)"
               R"("message":"Проверьте обновления вручную. Установка перезапустит MORV."}})";
    }
    if (name == "hide_windows") return R"({"ok":true,"value":null})";
    return R"({"ok":false,"value":"unknown command"})";
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& context = *static_cast<const morv::AppContext*>(user_data);
    auto asset = morv::serve_asset(context, webkit_uri_scheme_request_get_path(request));
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_bytes_new(asset->body.data(), asset->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    if (asset->content_security_policy) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer window) {
    gchar* text = jsc_value_to_string(message);
    const auto call = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    const auto name = call.is_object() ? call.value("name", std::string()) : std::string();
    if (name == "hide_windows") gtk_widget_hide(GTK_WIDGET(window));
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), reply_for(name).c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const morv::AppContext context = morv::create_generated_context(morv::embedded_asset_table());

    WebKitMemoryPressureSettings* memory_checks = morv::new_memory_pressure_settings();
    auto* web_context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory_checks, nullptr));
    webkit_memory_pressure_settings_free(memory_checks);
    webkit_web_context_register_uri_scheme(web_context, kScheme, &serve, const_cast<morv::AppContext*>(&context),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_local(security, kScheme);

    WebKitUserContentManager* channel = webkit_user_content_manager_new();
    const std::string api_script(morv::kShellApiScript);
    WebKitUserScript* script = webkit_user_script_new(api_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(channel, script);
    webkit_user_script_unref(script);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string handler(morv::kCommandMessageHandler);
    g_signal_connect(channel, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(&on_call),
                     window);
    webkit_user_content_manager_register_script_message_handler_with_reply(channel, handler.c_str(), nullptr);

    WebKitSettings* settings = webkit_settings_new();
    morv::apply_local_page_settings(settings);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                              channel, "settings", settings, nullptr));
    g_object_unref(settings);
    gtk_window_set_title(GTK_WINDOW(window), kTitle);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kPageAddress);
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(channel);
    g_object_unref(web_context);
    return 0;
}
