// The web engine's contexts. Windows that keep their browsing data share one
// persistent context; each private window gets an ephemeral context of its own,
// whose data ends with its web view. Every context serves the local asset scheme,
// reports its downloads for a decision, has its web processes measure their own
// memory every two minutes and ends one that uses more than 2 GiB and, in a test
// build, trusts the build's certificate for the service hosts. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/gtk/gobject_ptr.h"

namespace morv {

class WebEngine {
public:
    // Answers whether the download that the web view started may go ahead.
    using DownloadDecision = std::function<bool(WebKitWebView* web_view, const std::string& url)>;

    // Fails when the build's trust anchor cannot be loaded. `context` must outlive
    // the engine.
    static Result<std::unique_ptr<WebEngine>> create(const AppContext& context, DownloadDecision on_download);

    // A new reference to the context for a window.
    GObjectPtr<WebKitWebContext> context_for(bool private_browsing_data);

private:
    WebEngine(const AppContext& context, DownloadDecision on_download, GObjectPtr<GTlsCertificate> trust_anchor);
    void prepare(WebKitWebContext* web_context);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

    const AppContext& context_;
    DownloadDecision on_download_;
    GObjectPtr<GTlsCertificate> trust_anchor_;  // null outside a test build
    GObjectPtr<WebKitWebContext> shared_;
};

}  // namespace morv
