// Test support for the GTK backend: the one shell of the test process, built with a
// test context, the windows of a test, page scripts driven from the test, and a
// local HTTPS server whose certificate is the build's trust anchor.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "https_stub.h"
#include "shell/app.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_web_window.h"

namespace morv::testing {

// Assets of the test context. The page runs "/control.js" and one inline script
// whose hash the policy lists, and has a second inline script that it does not list.
inline constexpr std::string_view kHashedInlineScript = "window.hashedRan = true;";
inline constexpr std::string_view kCommandName = "ping";

// A context with the shell's global API scripts, the asset table above and one
// grant: `ping`, from local pages in the window "control", the one window whose
// web view gets the command channel.
AppContext test_context(std::string identifier);

// What the shell of the test process reported; tests replace the dispatcher.
struct ShellRecord {
    std::mutex mutex;
    std::function<bool(CommandCall)> dispatcher;
    std::vector<std::string> menu_items;
    std::vector<std::pair<std::string, WindowEvent::Kind>> window_events;
    // Answers a close request with a refusal for these labels.
    std::vector<std::string> refuse_close;
};

ShellRecord& shell_record();
AppRef test_app();

// The answer of an async function body run in the page ("return await ...").
Result<nlohmann::json> run_page_script(WebKitWebView* view, const std::string& body,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the main loop until the web view has loaded its page.
bool wait_until_loaded(WebKitWebView* view);

// A fixture that builds windows in the test process's shell and destroys them after
// the test.
class ShellTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the window and waits for its first page.
    std::shared_ptr<GtkWebWindow> open_window(WindowSettings settings);
    // Settings of a visible window showing the local page.
    static WindowSettings local_window(std::string label, std::string page = "index.html");

    std::vector<std::shared_ptr<GtkWebWindow>> opened_;
};

// The HTTPS stub of tests/support with the build's test certificate, which the web
// engine trusts for "localhost" only; not running in a build without one. `script`
// is the stub's route script.
class TrustedPageServer {
public:
    explicit TrustedPageServer(const nlohmann::json& script);

    bool running() const { return stub_.has_value(); }
    // "https://localhost:PORT"
    std::string origin() const { return stub_->origin(); }
    std::uint16_t port() const { return stub_->port(); }

private:
    std::optional<HttpsStub> stub_;
};

}  // namespace morv::testing
