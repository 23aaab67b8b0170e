/*
 * Tests the command channel in two layers: the text and address checks as plain functions, and
 * whole calls that run from page script through a real web view to a replaceable dispatcher and
 * back. Most channel tests open a window by its label, install a dispatcher in the shared shell
 * record and compare how the page's promise settled. The dispatch counter separates a call that
 * was refused on the way from one that the dispatcher itself answered. The dispatcher has to be in
 * place before the page makes its call.
 */
#include "shell/gtk/command_channel.h"

#include <atomic>
#include <thread>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

// The name decides whether there is a call at all: if it is missing or not a string, the message
// is refused. Arguments of a wrong type only fall back to the empty object.
TEST(ReadPageCall, TakesTheNameAndAnObjectOfArguments) {
    struct Case {
        std::string_view message;
        // Empty for a message that must not be read as a call.
        std::optional<std::string> name;
        nlohmann::json args;
    };
    const Case cases[] = {
        {R"({"name":"ping","args":{"enabled":true}})", "ping", {{"enabled", true}}},
        {R"({"name":"ping"})", "ping", nlohmann::json::object()},
        {R"({"name":"ping","args":[1,2]})", "ping", nlohmann::json::object()},
        {R"({"name":"ping","args":"text"})", "ping", nlohmann::json::object()},
        {R"({"name":"ping","args":null})", "ping", nlohmann::json::object()},
        {R"({"name":42})", std::nullopt, {}},
        {R"({"args":{}})", std::nullopt, {}},
        {R"(["ping"])", std::nullopt, {}},
        {R"("ping")", std::nullopt, {}},
        {"{not json", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto call = read_page_call(c.message);
        // Stops the test on a mismatch, because the lines below dereference both the call and the
        // expected name.
        ASSERT_EQ(call.has_value(), c.name.has_value()) << c.message;
        if (!call) continue;
        EXPECT_EQ(call->name, *c.name) << c.message;
        EXPECT_EQ(call->args, c.args) << c.message;
    }
}

TEST(IsLocalPage, AcceptsOnlyTheAssetSchemeOnLocalhost) {
    struct Case {
        std::string_view url;
        bool local;
    };
    const Case cases[] = {
        {"morvapp://localhost/index.html", true},
        {"morvapp://localhost/", true},
        {"morvapp://localhost/deep/page?query#fragment", true},
        {"morvapp://morvapp.localhost/index.html", false},
        {"morvapp://localhost.example/", false},
        {"http://localhost/index.html", false},
        {"https://morvapp.localhost/index.html", false},
        {"data:text/html,hello", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_local_page(c.url), c.local) << c.url;
}

// How a call from the page settled. What the page's answer lacks stays empty.
struct Outcome {
    std::string settled;  // "resolved" or "rejected"
    std::string type;     // the type of a rejection's value
    // Null when the page gave no value, so a missing value and an explicit null look the same
    // here.
    nlohmann::json value;
};

// Calls from pages through the real web view and the shell's admission.
class CommandChannelTest : public ShellTest {
protected:
    // Calls the command from the page and reports how the promise settled.
    Outcome call_from(GtkWebWindow& window, std::string_view invocation) {
        // The invocation is pasted in as source after `await`, so it must be an expression. The
        // rejection is caught inside the page, which lets the script itself succeed in both cases
        // and report which one it was; `typeof` runs in the page because the type would be lost
        // for an Error.
        const std::string body = "try { return {settled: 'resolved', value: await " + std::string(invocation) +
                                 "}; } catch (error) { return {settled: 'rejected', type: typeof error, value: error}; }";
        auto outcome = run_page_script(window.web_view(), body);
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.message());
        // After a failed script the empty outcome makes the caller's comparison of `settled` fail
        // instead of throwing on a missing object.
        if (!outcome.ok() || !outcome->is_object()) return {};
        // The defaults fill what the page left out: a resolved call reports no type, so `type`
        // becomes an empty string.
        return {outcome->value("settled", ""), outcome->value("type", ""), outcome->value("value", nlohmann::json())};
    }

    void dispatch_with(std::function<bool(CommandCall)> dispatcher) {
        // The shell record is shared, so the dispatcher is exchanged only while its mutex is held.
        std::lock_guard lock(shell_record().mutex);
        shell_record().dispatcher = std::move(dispatcher);
    }

    // A dispatcher that counts the calls reaching it and resolves each with null.
    void count_and_resolve_calls() {
        dispatch_with([this](CommandCall call) {
            // Counted before the answer is settled, so a test that goes on after the answer
            // already sees the new count.
            ++dispatched_;
            call.answer->resolve(nullptr);
            return true;
        });
    }

    std::atomic<int> dispatched_{0};
};

TEST_F(CommandChannelTest, AnAdmittedCallReachesTheDispatcherWithItsWindowAndArguments) {
    auto window = open_window(local_window("control"));
    std::string seen_window;
    nlohmann::json seen_args;
    dispatch_with([&](CommandCall call) {
        ++dispatched_;
        // Without a window the label stays empty, and the comparison with "control" below fails
        // instead of the dereference crashing.
        seen_window = call.window ? call.window->label() : "";
        seen_args = call.args;
        EXPECT_EQ(call.name, "ping");
        EXPECT_EQ(call.app, test_app());
        // The answer is computed from the arguments, 41 + 1 = 42, so the expected value can appear
        // only if both directions carry their data.
        call.answer->resolve({{"pong", call.args.value("n", 0) + 1}});
        return true;
    });
    const auto outcome = call_from(*window, "morvShell.core.invoke('ping', {n: 41})");
    EXPECT_EQ(outcome.settled, "resolved");
    EXPECT_EQ(outcome.value, nlohmann::json({{"pong", 42}}));
    EXPECT_EQ(dispatched_, 1);
    EXPECT_EQ(seen_window, "control");
    EXPECT_EQ(seen_args, nlohmann::json({{"n", 41}}));
}

TEST_F(CommandChannelTest, ARejectionReachesThePageAsTheBareValue) {
    auto window = open_window(local_window("control"));
    dispatch_with([](CommandCall call) {
        call.answer->reject("Недопустимый источник.");
        return true;
    });
    const auto outcome = call_from(*window, "morvShell.core.invoke('ping')");
    EXPECT_EQ(outcome.settled, "rejected");
    // The page throws the string itself; an Error object around it would report the type "object".
    EXPECT_EQ(outcome.type, "string");
    EXPECT_EQ(outcome.value, "Недопустимый источник.");
}

// Covers the path for answers that are already JSON text, where the text must pass through
// unchanged or be rejected if it does not parse.
TEST_F(CommandChannelTest, AnAnswerGivenAsJsonTextReachesThePageAsItStands) {
    auto window = open_window(local_window("control"));
    std::string answer_text;
    dispatch_with([&](CommandCall call) {
        call.answer->resolve_json_text(answer_text);
        return true;
    });
    struct Case {
        std::string text;
        std::string settled;
        nlohmann::json page_value;  // the value as the page stringifies it
    };
    // The keys are deliberately out of alphabetical order. `nlohmann::json` sorts the keys of an
    // object, so parsing and dumping on the way would put "alpha" before "zeta" and break the
    // comparison.
    const std::string record = R"({"zeta":1,"alpha":{"y":true,"x":null},"list":[3,"два"],"empty":{}})";
    const Case cases[] = {
        {record, "resolved", record},
        {R"("Готово")", "resolved", R"("Готово")"},
        {"null", "resolved", "null"},
        {R"({"open":)", "rejected", "Недопустимый ответ команды."},
        {"", "rejected", "Недопустимый ответ команды."},
    };
    for (const auto& c : cases) {
        // The dispatcher captured this string by reference, so the assignment sets the answer to
        // the next call.
        answer_text = c.text;
        // The page turns a resolved value back into text, which keeps the order of the keys. A
        // rejection skips `then`, so the two malformed texts are compared with the bare message,
        // not with a quoted one.
        const auto outcome = call_from(*window, "morvShell.core.invoke('ping').then((value) => JSON.stringify(value))");
        EXPECT_EQ(outcome.settled, c.settled) << c.text;
        EXPECT_EQ(outcome.value, c.page_value) << c.text;
    }
}

TEST_F(CommandChannelTest, AnAnswerFromAnotherThreadSettlesThePageCall) {
    auto window = open_window(local_window("control"));
    dispatch_with([](CommandCall call) {
        // The thread owns a share of the answer, so the answer outlives the dispatcher's return.
        // The dispatcher takes the call at once with true, and the settlement may follow later.
        std::thread([answer = call.answer] { answer->resolve(nullptr); }).detach();
        return true;
    });
    const auto outcome = call_from(*window, "morvShell.core.invoke('ping')");
    EXPECT_EQ(outcome.settled, "resolved");
    // An empty outcome has a null value too; the check of `settled` above is what shows that the
    // answer arrived.
    EXPECT_TRUE(outcome.value.is_null());
}

// Each refusal is one near miss: a label that only begins with a granted one, a name in another
// case, a name with a trailing space, and commands without a grant. The page must see the same
// kind of text for all of them.
TEST_F(CommandChannelTest, CallsThatNoGrantAdmitsAreRefusedBeforeTheDispatcher) {
    TrustedPageServer server(nlohmann::json{{"routes", {{"/page", {{"headers", {{"Content-Type", "text/html"}}},
                                                      {"body", "<!doctype html><p>remote</p>"}}}}}});
    auto control = open_window(local_window("control"));
    auto other = open_window(local_window("controls"));
    count_and_resolve_calls();
    struct Case {
        GtkWebWindow* window;
        std::string_view invocation;
        std::string_view refusal;
    };
    const auto expect_refused = [&](const Case& c) {
        const auto outcome = call_from(*c.window, c.invocation);
        EXPECT_EQ(outcome.settled, "rejected") << c.invocation;
        EXPECT_EQ(outcome.type, "string") << c.invocation;
        // The doubled space in "Command ping  not allowed by ACL" comes from the name `ping `
        // itself, which is reported untrimmed.
        EXPECT_EQ(outcome.value, c.refusal) << c.window->label() << " " << c.invocation;
    };
    const Case cases[] = {
        {other.get(), "morvShell.core.invoke('ping')", "Command ping not allowed by ACL"},
        {control.get(), "morvShell.core.invoke('Ping')", "Command Ping not allowed by ACL"},
        {control.get(), "morvShell.core.invoke('ping ')", "Command ping  not allowed by ACL"},
        {control.get(), "morvShell.notification.show('Заголовок', 'Текст')",
         "Command notification:show not allowed by ACL"},
        {control.get(), "morvShell.updater.check()", "Command updater:check not allowed by ACL"},
    };
    // These cases run before the navigation below, because they need the window "control" on its
    // local page.
    for (const auto& c : cases) expect_refused(c);
    if (server.running()) {
        // Last, a remote page in the window "control" itself.
        (void)control->navigate(server.origin() + "/page");
        // The address is awaited first, since the script could otherwise still run in the old
        // local page, where the same `ping` would be admitted.
        ASSERT_TRUE(iterate_until([&] { return control->page_uri() == server.origin() + "/page"; }));
        wait_until_loaded(control->web_view());
        expect_refused({control.get(), "morvShell.core.invoke('ping')", "Command ping not allowed by ACL"});
    }
    // A rejected promise alone does not tell who refused, as a dispatcher can reject too; the zero
    // count shows that none of these calls got that far.
    EXPECT_EQ(dispatched_, 0);
    // The skip comes last, so the local cases and the count are checked even without a server.
    if (!server.running()) GTEST_SKIP() << "no test certificate in this build: remote page not checked";
}

// A window that no grant names: its page has the global API object, whose calls
// are refused in the page, and no message handler to post to.
TEST_F(CommandChannelTest, AWindowThatNoGrantNamesHasNoMessageHandler) {
    auto control = open_window(local_window("control"));
    auto cabinet = open_window(local_window("cabinet"));
    count_and_resolve_calls();
    // Without a handler, reading `postMessage` throws, the catch swallows it and `posted` keeps
    // its first value. The same probe runs in the window "control" as a counter-check, so a
    // mistake in the probe cannot pass for a missing handler.
    const std::string probe = R"js(
        const handlers = window.webkit && window.webkit.messageHandlers;
        let posted = 'no handler';
        try {
            await handlers.morvcmd.postMessage(JSON.stringify({name: 'ping'}));
            posted = 'posted';
        } catch (error) {}
        return {handler: typeof (handlers && handlers.morvcmd), posted,
                api: typeof morvShell.core.invoke, notification: typeof morvShell.notification.show};
    )js";
    EXPECT_EQ(run_page_script(cabinet->web_view(), probe).value(),
              nlohmann::json({{"handler", "undefined"}, {"posted", "no handler"}, {"api", "function"},
                              {"notification", "function"}}));
    EXPECT_EQ(run_page_script(control->web_view(), probe).value(),
              nlohmann::json({{"handler", "object"}, {"posted", "posted"}, {"api", "function"},
                              {"notification", "function"}}));
    // The one call comes from the probe in "control", whose raw post carries a valid name.
    EXPECT_EQ(dispatched_, 1);

    struct Case {
        std::string_view invocation;
        std::string_view refusal;
    };
    const Case cases[] = {
        {"morvShell.core.invoke('ping')", "Command ping not allowed by ACL"},
        {"morvShell.core.invoke('auth_status', {})", "Command auth_status not allowed by ACL"},
        {"morvShell.core.invoke(42)", "Command 42 not allowed by ACL"},
        {"morvShell.notification.show('Заголовок', 'Текст')", "Command notification:show not allowed by ACL"},
    };
    for (const auto& c : cases) {
        const auto outcome = call_from(*cabinet, c.invocation);
        EXPECT_EQ(outcome.settled, "rejected") << c.invocation;
        EXPECT_EQ(outcome.type, "string") << c.invocation;
        EXPECT_EQ(outcome.value, c.refusal) << c.invocation;
    }
    // Still the count from the probe: none of the four refused calls added to it.
    EXPECT_EQ(dispatched_, 1);
}

// With `take` false the dispatcher returns false and leaves the answer unsettled, so the page's
// promise must neither resolve nor reject.
TEST_F(CommandChannelTest, ACallTheDispatcherDoesNotTakeStaysPending) {
    auto window = open_window(local_window("control"));
    dispatch_with([](CommandCall call) {
        if (call.args.value("take", false)) call.answer->resolve("taken");
        return call.args.value("take", false);
    });
    // The second call is taken and proves that the channel still works. The 50 ms afterwards leave
    // time for a late settlement of the first call, which would overwrite 'pending'.
    const auto outcome = run_page_script(window->web_view(), R"js(
        let first = 'pending';
        morvShell.core.invoke('ping', {take: false}).then(() => { first = 'resolved'; }, () => { first = 'rejected'; });
        const second = await morvShell.core.invoke('ping', {take: true});
        await new Promise((resolve) => setTimeout(resolve, 50));
        return {first, second};
    )js");
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ(*outcome, nlohmann::json({{"first", "pending"}, {"second", "taken"}}));
}

TEST_F(CommandChannelTest, AMessageThatIsNotACallIsRefused) {
    auto window = open_window(local_window("control"));
    count_and_resolve_calls();
    // The number and the object fail because they are not strings; the other two are strings that
    // hold no JSON or no name. All four must give the same refusal.
    for (std::string_view message : {"42", "'not json'", "JSON.stringify({args: {}})", "({name: 'ping'})"}) {
        // Posting directly goes around `core.invoke`, so the raw reply text comes back. At this
        // level a refusal is a resolved promise whose text says `"ok": false`, and it has to be
        // parsed first.
        const auto outcome = run_page_script(
            window->web_view(), "return await window.webkit.messageHandlers.morvcmd.postMessage(" +
                                    std::string(message) + ");");
        ASSERT_TRUE(outcome.ok()) << message << ": " << outcome.message();
        EXPECT_EQ(nlohmann::json::parse(outcome->get<std::string>()),
                  nlohmann::json({{"ok", false}, {"value", "Недопустимый вызов команды."}}))
            << message;
    }
    EXPECT_EQ(dispatched_, 0);
}

}  // namespace
}  // namespace morv::testing
