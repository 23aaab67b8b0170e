/*
 * Answers page loads of the local scheme from the asset table. Registration gives WebKit `serve`
 * as its callback, which finishes a request either with an asset and status 200 or with a
 * not-found error; an address that does not parse, a foreign host and an unknown path all end in
 * that same error. The callback receives a bare pointer to the application context and reads the
 * assets through it.
 */
#include "shell/gtk/asset_scheme.h"

#include <string>

#include "common/url.h"
#include "shell/asset_server.h"
#include "shell/gtk/process_end.h"
#include "shell/local_origin.h"

namespace morv {
namespace {

constexpr std::string_view kLocalHost = "localhost";

void finish_not_found(WebKitURISchemeRequest* request) {
    // WebKit does not take over the error, so it is freed here after the request is finished.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Файл приложения не найден.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_with_asset(WebKitURISchemeRequest* request, AssetResponse asset) {
    // GBytes borrows the buffer without copying it, so the body moves into a heap vector that the
    // free function deletes with the last reference. The stream holds its own reference, so the
    // unrefs at the end drop only those of this function.
    auto* body = new std::vector<std::uint8_t>(std::move(asset.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset.content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
    }
    // The response takes ownership of the headers, which is why they have no unref below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    run_guarded([&] {
        const auto& context = *static_cast<const AppContext*>(user_data);
        const auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
        // The host is checked before the lookup, since the lookup gets only the path and could not
        // tell two hosts apart.
        if (!url || url->host_text() != kLocalHost) return finish_not_found(request);
        auto asset = serve_asset(context, url->pathname());
        if (!asset) return finish_not_found(request);
        finish_with_asset(request, std::move(*asset));
    });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context) {
    const std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &serve,
                                           const_cast<AppContext*>(&context), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace morv
