/*
 * Carries calls from page script to a C++ handler and the answers back. `on_message` first wraps
 * the reply handle in an answer object, then reads the posted text and passes call and answer to
 * the registered handler. Whichever thread settles the answer, it becomes a JSON text that is sent
 * on the main thread. The closures of the answer share the reply handle, which is released with
 * the last of them.
 */
#include "shell/gtk/command_channel.h"

#include <algorithm>

#include "common/url.h"
#include "shell/global_api_script.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/process_end.h"
#include "shell/label_glob.h"
#include "shell/local_origin.h"

namespace morv {
namespace {

constexpr const char* kMalformedCall = "Недопустимый вызов команды.";
constexpr const char* kMalformedAnswer = "Недопустимый ответ команды.";

// The page's reply handle. Released without an answer, the engine settles the
// page's promise with no value, which the page script leaves pending.
class PageReply {
public:
    // The signal lends the reply and the script context only while its handler runs, and the
    // answer may come later, so each gets a reference of its own.
    PageReply(WebKitScriptMessageReply* reply, JSCContext* js)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}

    ~PageReply() {
        // The last owner may vanish on any thread, but these objects belong to the main thread.
        // The lambda copies the two pointers instead of `this`, which no longer exists when a
        // posted release runs.
        auto release = [reply = reply_, js = js_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };
        if (MainQueue::instance().on_main_thread()) {
            release();
        } else {
            MainQueue::instance().post(release);
        }
    }

    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;

    // Main thread only.
    void send(const std::string& text) {
        JSCValue* value = jsc_value_new_string(js_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
};

// Hands the reply text to the page on the main thread.
void deliver(std::shared_ptr<PageReply> reply, std::string text) {
    if (MainQueue::instance().on_main_thread()) return reply->send(text);
    // The queued task owns a share of the reply, so the handle cannot be released before the text
    // is sent.
    MainQueue::instance().post([reply = std::move(reply), text = std::move(text)] { reply->send(text); });
}

// The reply text {"ok": bool, "value": answer} that the page script reads.
std::string reply_text(bool resolved, const nlohmann::json& value) {
    const nlohmann::json answer{{"ok", resolved}, {"value", value}};
    // With the replace handler, invalid UTF-8 in a value turns into replacement characters instead
    // of making `dump` throw.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<CallAnswer> answer_through(std::shared_ptr<PageReply> reply) {
    auto send_value = [reply](bool resolved, nlohmann::json value) { deliver(reply, reply_text(resolved, value)); };
    // JSON text goes into the reply as it stands, so that its members keep their order.
    auto send_text = [reply](std::string json_text) {
        // The text is spliced in unparsed, so it is checked first: `{"open":` would make the whole
        // reply unreadable. Empty text is not JSON either and is rejected the same way.
        if (!nlohmann::json::accept(json_text)) return deliver(reply, reply_text(false, kMalformedAnswer));
        deliver(reply, R"({"ok":true,"value":)" + json_text + "}");
    };
    return std::make_shared<CallAnswer>(std::move(send_value), std::move(send_text));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
    run_guarded([&] {
        // The answer is built before any check, so that a refusal travels the same path as a real
        // answer.
        auto answer = answer_through(std::make_shared<PageReply>(reply, jsc_value_get_context(message)));
        // A script can post any value; an object such as `{name: 'ping'}` stops here, because only
        // JSON text is read.
        if (!jsc_value_is_string(message)) return answer->reject(kMalformedCall);
        gchar* text = jsc_value_to_string(message);
        auto call = read_page_call(text);
        g_free(text);
        if (!call) return answer->reject(kMalformedCall);
        (*static_cast<PageCallHandler*>(user_data))(std::move(*call), std::move(answer));
    });
    // TRUE claims the message, a refused one too; the answer goes through the reply handle, now or
    // later.
    return TRUE;
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
    // The two null lists set no address filter, so the script is injected whatever address the
    // page has. The manager keeps its own reference to the script.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

GObjectPtr<WebKitUserContentManager> make_page_scripts(const std::vector<std::string>& scripts) {
    auto manager = adopt(webkit_user_content_manager_new());
    for (const auto& source : scripts) add_script(manager.get(), source);
    return manager;
}

GObjectPtr<WebKitUserContentManager> make_command_channel(const std::vector<std::string>& scripts,
                                                          PageCallHandler on_call) {
    auto manager = make_page_scripts(scripts);
    const std::string handler(kCommandMessageHandler);
    // The detail after `::` limits the signal to messages posted to this one handler name.
    const std::string signal = "script-message-with-reply-received::" + handler;
    // The signal is connected before the name is registered, so no message can arrive unheard. The
    // heap copy of the handler belongs to the closure, which deletes it when the connection ends,
    // at the latest with the manager.
    g_signal_connect_data(
        manager.get(), signal.c_str(), G_CALLBACK(&on_message), new PageCallHandler(std::move(on_call)),
        [](gpointer data, GClosure*) { delete static_cast<PageCallHandler*>(data); }, GConnectFlags{});
    webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), handler.c_str(),
                                                                          nullptr);
    return manager;
}

std::optional<PageCall> read_page_call(std::string_view message) {
    // With exceptions off, broken text gives a discarded value, which is not an object either, so
    // the next test covers both cases.
    auto parsed = nlohmann::json::parse(message, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    const auto name = parsed.find("name");
    if (name == parsed.end() || !name->is_string()) return std::nullopt;
    PageCall call{name->get<std::string>()};
    // Arguments such as `[1,2]` do not refuse the call but leave the empty object in place, so the
    // handler can look up keys without checking the type.
    if (const auto args = parsed.find("args"); args != parsed.end() && args->is_object()) call.args = *args;
    return call;
}

bool gets_command_channel(const AppContext& context, std::string_view window_label) {
    // An empty pattern list matches no label, so then no window gets the channel.
    return std::ranges::any_of(context.command_channel_labels,
                               [&](const std::string& pattern) { return label_glob_matches(pattern, window_label); });
}

bool is_local_page(std::string_view url) {
    const auto parsed = parse_url(url);
    // The host is compared as a whole: `localhost.example` begins with the right name and is still
    // not local.
    return parsed && parsed->scheme() == kAssetScheme && parsed->host_text() == "localhost";
}

}  // namespace morv
