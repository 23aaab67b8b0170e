/*
 * Provides the one GTK shell that the tests of a process share, along with the means to drive it.
 * The first call of test_app builds the shell from test_context; its handlers then write what
 * happens into shell_record under the record's mutex, and tests read that record or put their own
 * dispatcher there. ShellTest opens windows in this shell and, after each test, destroys them and
 * empties the record, so that tests do not see one another's events. The waiting functions run the
 * main loop themselves, so they belong on the main thread.
 */
#include "shell/gtk/gtk_test_shell.h"

#include <brotli/encode.h>

#include <cstdio>
#include <deque>

#include "common/build_settings.h"
#include "common/crypto.h"
#include "shell/global_api_script.h"
#include "shell/gtk/desktop_test_support.h"

namespace morv::testing {
namespace {

// Without 'unsafe-inline', an inline script runs only if its hash is added to script-src. The hash
// is not written here; test_context supplies it separately.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; "
    "connect-src morvcmd: http://morvcmd.localhost https://morvcmd.localhost; "
    "object-src 'none'; base-uri 'none'; frame-src 'none'; frame-ancestors 'none'";

// The three scripts set a different flag each: controlRan from the file, inlineRan from the
// unlisted inline script and hashedRan from the listed one. A page script can thus ask which of
// them the policy let through.
const std::string kIndexPage = std::string(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Контроль</title>"
    "<link rel=\"stylesheet\" href=\"style.css\"><script src=\"control.js\"></script>"
    "<script>window.inlineRan = true;</script><script>") + std::string(kHashedInlineScript) +
    "</script></head><body><h1>MORV</h1></body></html>";

// The buffer starts at the largest size the encoder may need. `size` goes in as that capacity and
// comes back as the bytes written, to which the buffer is then cut.
std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

// The compressed assets live for the whole test process.
std::span<const std::uint8_t> keep_compressed(std::string_view text) {
    // A deque leaves its elements in place when it grows at the end, so spans handed out earlier
    // stay valid. Every call adds an entry, even for a text compressed before.
    static std::deque<std::vector<std::uint8_t>> kept;
    return kept.emplace_back(brotli(text));
}

// Gives the form a policy expects, single quotes included. The digest covers the exact bytes
// between the script tags, so one added space would make it another hash.
std::string script_hash(std::string_view script) {
    const auto digest = sha256(script);
    return "'sha256-" + base64_encode(digest) + "'";
}

std::shared_ptr<GtkShell> build_test_shell() {
    ShellBuilder builder;
    builder.command_dispatcher([](CommandCall call) {
        std::function<bool(CommandCall)> dispatcher;
        {
            // The dispatcher is copied under the lock and called after its release. The mutex is
            // not recursive, so a dispatcher that reads the record itself would otherwise lock up.
            std::lock_guard lock(shell_record().mutex);
            dispatcher = shell_record().dispatcher;
        }
        // With no dispatcher set, the call is answered with false.
        return dispatcher && dispatcher(std::move(call));
    });
    builder.menu_event_handler([](const AppRef&, const MenuEvent& event) {
        std::lock_guard lock(shell_record().mutex);
        shell_record().menu_items.push_back(event.id);
    });
    builder.window_event_handler([](const AppRef&, const WindowRef& window, const WindowEvent& event) {
        std::lock_guard lock(shell_record().mutex);
        auto& record = shell_record();
        // Recorded before the decision on closing, so a refused close request appears in the list
        // as well.
        record.window_events.emplace_back(window->label(), event.kind);
        if (event.kind == WindowEvent::Kind::close_requested &&
            std::find(record.refuse_close.begin(), record.refuse_close.end(), window->label()) !=
                record.refuse_close.end()) {
            event.refuse_close();
        }
    });
    // These two go with the notification and updater scripts that test_context lists among the
    // global API scripts.
    builder.plugin(PluginKind::notification).plugin(PluginKind::updater);
    auto shell = build_gtk_shell(std::move(builder), test_context("com.morv.shelltest"));
    if (!shell) {
        // No test that needs the shell could go on without it, so the whole process stops with the
        // reason.
        std::fprintf(stderr, "test shell: %s\n", shell.message().c_str());
        std::abort();
    }
    return *shell;
}

}  // namespace

AppContext test_context(std::string identifier) {
    AppContext context;
    context.identity = {"MORV Test", "0.6.0", std::move(identifier)};
    context.content_security_policy = std::string(kPolicy);
    context.assets.assets = {
        {"/index.html", keep_compressed(kIndexPage)},
        {"/style.css", keep_compressed("html, body { margin: 0; height: 100%; background: #1e90ff; }")},
        {"/control.js", keep_compressed("window.controlRan = true;")},
    };
    // Only the hashed script is listed. The other inline script stays out on purpose of the page,
    // and the page's own entry below is empty too.
    context.assets.script_hashes = {script_hash(kHashedInlineScript)};
    context.assets.page_script_hashes["/index.html"] = {};
    context.global_api_scripts = {std::string(kShellApiScript), std::string(kNotificationApiScript),
                                  std::string(kUpdaterApiScript)};
    context.grants.allowed[std::string(kCommandName)] = {
        CommandGrant{.local = true, .window_patterns = {"control"}, .webview_patterns = {}}};
    // The same label as in the grant above: a window opened under another name has neither the
    // grant nor the channel.
    context.command_channel_labels = {"control"};
    return context;
}

// Never deleted, so that a handler running while the process shuts down still finds a valid mutex.
ShellRecord& shell_record() {
    static ShellRecord* record = new ShellRecord();
    return *record;
}

// The first call fixes the main thread, because it builds the shell and initialises the toolkit.
// Later calls return the same application.
AppRef test_app() {
    static std::shared_ptr<GtkShell> shell = build_test_shell();
    return shell->app();
}

// A thrown error or rejected promise becomes a failure with the engine's message. A body that
// returns nothing gives a JSON null, and "return 1 + 1" gives 2.
Result<nlohmann::json> run_page_script(WebKitWebView* view, const std::string& body,
                                       std::chrono::milliseconds timeout) {
    std::optional<Result<nlohmann::json>> outcome;
    auto completion = on_completion([&outcome](GObject* source, GAsyncResult* result) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
            outcome = fail(error ? error->message : "no value");
            if (error) g_error_free(error);
            return;
        }
        // An undefined value has no JSON form, so it is kept apart and becomes null below.
        gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        outcome = json ? nlohmann::json::parse(json) : nlohmann::json();
        g_free(json);
        g_object_unref(value);
    });
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   completion.callback, completion.user_data);
    // Waits in the main loop itself, so that the page's messages are handled as they come.
    bool timed_out = false;
    // Besides setting the flag, the timer wakes the loop below, whose blocking iteration could
    // otherwise wait forever on a silent page.
    const guint timer = g_timeout_add(static_cast<guint>(timeout.count()), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &timed_out);
    while (!outcome && !timed_out) g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself, and its number must not be removed again. One
    // still pending has to go, as it points to a local variable.
    if (!timed_out) g_source_remove(timer);
    if (!outcome) return fail("the page script did not finish");
    return std::move(*outcome);
}

// Asks only whether loading has stopped, so a load that failed counts as finished too.
bool wait_until_loaded(WebKitWebView* view) {
    return iterate_until([view] { return !webkit_web_view_is_loading(view); });
}

void ShellTest::TearDown() {
    for (const auto& window : opened_) (void)window->destroy();
    // Destruction completes in the main loop. Waiting for it here lets the windows' last events
    // arrive before the record is cleared, not during the next test.
    iterate_until([this] {
        return std::none_of(opened_.begin(), opened_.end(), [](const auto& window) { return window->alive(); });
    });
    // Taken only after the wait: the window event handler locks the same mutex from within the
    // main loop and would block if it were held here.
    std::lock_guard lock(shell_record().mutex);
    auto& record = shell_record();
    record.dispatcher = nullptr;
    record.menu_items.clear();
    record.window_events.clear();
    record.refuse_close.clear();
}

// Answers null, with a test failure recorded, when the window cannot be built, so a caller must
// check before using it.
std::shared_ptr<GtkWebWindow> ShellTest::open_window(WindowSettings settings) {
    auto built = test_app()->build_window(std::move(settings));
    if (!built) {
        ADD_FAILURE() << built.message();
        return nullptr;
    }
    auto window = std::dynamic_pointer_cast<GtkWebWindow>(*built);
    // Kept before the wait, so that TearDown destroys the window even if its page never finishes
    // loading.
    opened_.push_back(window);
    EXPECT_TRUE(wait_until_loaded(window->web_view()));
    return window;
}

// Returns plain settings, which a test can still alter before handing them to open_window.
WindowSettings ShellTest::local_window(std::string label, std::string page) {
    WindowSettings settings;
    settings.label = std::move(label);
    settings.content = WindowContent::local_page(std::move(page));
    settings.title = "MORV · тест";
    settings.inner_size = {640, 480};
    return settings;
}

// Without a trust anchor in the build, no server is started and running() is false. A test must
// check that first, since origin() and port() read the optional without a check.
TrustedPageServer::TrustedPageServer(const nlohmann::json& script) {
    if (build::kTrustAnchorFile.empty()) return;
    stub_.emplace(script, StubCertificate{std::string(build::kTrustAnchorFile), MORV_TEST_PKI_DIR "/server.key"});
}

}  // namespace morv::testing
