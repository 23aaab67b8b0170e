/*
 * Supplies the WebKit contexts that web views run in and puts each download they start before a
 * callback. create() loads the trust anchor first, so a certificate file that cannot be read means
 * no engine. context_for() then returns either a new ephemeral context or the one persistent
 * context, which is made at the first request and reused. Both kinds go through prepare(), so the
 * asset scheme, the certificate exceptions and the download handler are the same for private and
 * persistent data.
 */
#include "shell/gtk/web_engine.h"

#include <filesystem>

#include "common/build_settings.h"
#include "common/url.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/engine_settings.h"
#include "shell/gtk/process_end.h"

namespace morv {
namespace {

// The hosts for which a test build's trust anchor holds.
std::vector<std::string> trusted_hosts() {
    // The account host is always in the list; the downloads host joins it only if its origin
    // parses and has a host.
    std::vector<std::string> hosts{std::string(build::kAccountHost)};
    if (auto downloads = parse_url(build::kDownloadsOrigin); downloads && downloads->host_text()) {
        hosts.push_back(*downloads->host_text());
    }
    return hosts;
}

Result<GObjectPtr<GTlsCertificate>> load_trust_anchor() {
    // A build without an anchor file is a success that holds a null pointer, which prepare() takes
    // as having no exceptions to add.
    if (build::kTrustAnchorFile.empty()) return GObjectPtr<GTlsCertificate>();
    const std::string path(build::kTrustAnchorFile);
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(path.c_str(), nullptr);
    if (!certificate) return fail("Не удалось загрузить сертификат доверия сборки: " + path);
    return adopt(certificate);
}

// The engine's own folders for the persistent context, apart from the program's
// application data folder.
GObjectPtr<WebKitWebsiteDataManager> persistent_data_manager(const std::string& identifier) {
    // For the identifier "app" the folders are app/webview/data and app/webview/cache below the
    // user's cache folder.
    const auto base = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
    const auto data = (base / "data").string();
    const auto cache = (base / "cache").string();
    return adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                          data.c_str(), "base-cache-directory", cache.c_str(),
                                                          nullptr)));
}

GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager) {
    // Both properties can be set only while the context is constructed, so they go through
    // g_object_new. The context keeps its own copy of the settings, and this one is freed
    // afterwards.
    WebKitMemoryPressureSettings* memory_checks = new_memory_pressure_settings();
    auto web_context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                             data_manager, "memory-pressure-settings",
                                                             memory_checks, nullptr)));
    webkit_memory_pressure_settings_free(memory_checks);
    return web_context;
}

}  // namespace

Result<std::unique_ptr<WebEngine>> WebEngine::create(const AppContext& context, DownloadDecision on_download) {
    auto trust_anchor = load_trust_anchor();
    if (!trust_anchor) return trust_anchor.failure();
    return std::unique_ptr<WebEngine>(new WebEngine(context, std::move(on_download), std::move(*trust_anchor)));
}

WebEngine::WebEngine(const AppContext& context, DownloadDecision on_download,
                     GObjectPtr<GTlsCertificate> trust_anchor)
    : context_(context), on_download_(std::move(on_download)), trust_anchor_(std::move(trust_anchor)) {}

GObjectPtr<WebKitWebContext> WebEngine::context_for(bool private_browsing_data) {
    if (private_browsing_data) {
        // Each call makes its own data manager, so two private contexts share no cookies or
        // storage. The context holds a reference to the manager, which outlasts the temporary
        // here.
        auto ephemeral = new_web_context(adopt(webkit_website_data_manager_new_ephemeral()).get());
        prepare(ephemeral.get());
        return ephemeral;
    }
    if (!shared_) {
        auto manager = persistent_data_manager(context_.identity.identifier);
        shared_ = new_web_context(manager.get());
        // Run once for the shared context: a second run would connect the download handler again
        // and ask for two decisions on one download.
        prepare(shared_.get());
    }
    return share(shared_.get());
}

void WebEngine::prepare(WebKitWebContext* web_context) {
    register_asset_scheme(web_context, context_);
    if (trust_anchor_) {
        for (const auto& host : trusted_hosts()) {
            // The exception covers this certificate on this host only; other hosts keep the normal
            // certificate check.
            webkit_web_context_allow_tls_certificate_for_host(web_context, trust_anchor_.get(), host.c_str());
        }
    }
    // The signal does not keep the engine alive, as the handler gets it as a bare pointer.
    g_signal_connect(web_context, "download-started", G_CALLBACK(&WebEngine::on_download_started), this);
}

void WebEngine::on_download_started(WebKitWebContext* web_context, WebKitDownload* download, gpointer self) {
    // The engine lets a download go some time after its window, and with it a
    // private context, may have gone: the download keeps its context until then.
    g_object_set_data_full(G_OBJECT(download), "morv-web-context", g_object_ref(web_context), g_object_unref);
    run_guarded([&] {
        // The callback gets an empty string for a missing address, and a null web view for a
        // download that no view started.
        const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
        const bool allowed = static_cast<WebEngine*>(self)->on_download_(webkit_download_get_web_view(download),
                                                                         uri ? uri : "");
        if (!allowed) webkit_download_cancel(download);
    });
}

}  // namespace morv
