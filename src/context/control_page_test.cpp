// The control page in the real web engine: the generated context's page, served
// through the shell's asset scheme into a window labelled "control", whose
// dispatcher answers the page's commands as each test scripts them.
//
// The test reads and clicks the page through a probe script that only this test
// adds to the global API scripts: it sends the document's state with the command
// "page_probe" and carries out the click that the answer names. So the test talks
// to the page over the same command channel as the page talks to the program.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/build_settings.h"
#include "common/url.h"
#include "context/generated_context.h"
#include "shell/app.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

namespace morv {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Has to equal the name that kProbeScript passes to invoke: the dispatcher tells probes from the
// page's own commands by it, and probe_context grants it.
constexpr std::string_view kProbeCommand = "page_probe";
// Bounds a single wait of the test thread, not a whole test; a method that waits several times
// gets this limit afresh for each wait.
constexpr auto kWaitLimit = 10s;

// The loop has one probe outstanding at a time: invoke settles when the test answers, so the page
// is read at the test's pace. A click named in the answer is carried out before the next snapshot,
// and the zero timeout in between lets the page's pending promise callbacks run first, so that the
// snapshot shows their effect. `first` is true just in the first snapshot after a load, which is
// how the test recognises a new page. Changes made before the load event are not counted in
// `mutations`.
constexpr std::string_view kProbeScript = R"js((function () {
  "use strict";
  if (!window.morvShell) return;
  const invoke = window.morvShell.core.invoke;
  function describe(element) {
    return {
      tag: element.tagName.toLowerCase(),
      text: element.textContent,
      disabled: element.disabled === true,
      checked: element.checked === true,
      role: element.getAttribute("role"),
    };
  }
  // The element's own text, a line break as "\n"; white space alone counts as none.
  function ownText(element) {
    let text = "";
    for (const node of element.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) text += node.data;
      else if (node.nodeName === "BR") text += "\n";
    }
    return text.trim() === "" ? "" : text;
  }
  function snapshot(first) {
    const elements = {};
    for (const element of document.querySelectorAll("[id]")) elements[element.id] = describe(element);
    return {
      first: first,
      title: document.title,
      lang: document.documentElement.lang,
      elements: elements,
      sections: Array.from(document.querySelectorAll("section"), (s) => s.getAttribute("aria-labelledby")),
      texts: Array.from(document.querySelectorAll("body *:not(br)"),
                        (e) => [e.tagName.toLowerCase(), e.id, e.className, ownText(e)]),
      background: getComputedStyle(document.documentElement).backgroundColor,
      mutations: mutations,
      visibility: document.visibilityState,
    };
  }
  // Every change made to the document since the page loaded.
  let mutations = 0;
  const observer = new MutationObserver((records) => { mutations += records.length; });
  async function serve() {
    observer.observe(document.documentElement,
                     { subtree: true, childList: true, characterData: true, attributes: true });
    let first = true;
    for (;;) {
      const instruction = await invoke("page_probe", snapshot(first));
      first = false;
      if (instruction && instruction.click) document.getElementById(instruction.click).click();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
  window.addEventListener("load", serve);
})();
)js";

// The order is part of the contract: the first name marks the start of a tick, and whole_ticks
// compares the log with this sequence.
const std::vector<std::string> kStatusCommands = {"auth_status", "desktop_status", "update_status"};

// A scripted reply: `resolve` decides whether the page's promise is fulfilled with `value` or
// rejected with it.
struct Answer {
    bool resolve = true;
    json value;
};

Answer record(json value) { return {true, std::move(value)}; }
// The message becomes a JSON string, the value that the page's rejection handler receives.
Answer rejection(std::string message) { return {false, json(std::move(message))}; }

// Called without the dispatcher's lock, on an answer that has been taken out of the shared state
// or belongs to the call in hand.
void settle(CallAnswer& answer, const Answer& scripted) {
    if (scripted.resolve) {
        answer.resolve(scripted.value);
    } else {
        answer.reject(scripted.value);
    }
}

// The dispatcher of the test window. Status commands get their scripted answer at
// once, or stay pending while none is scripted; other commands wait for the test.
// Runs on the main thread; the test waits on its own thread.
class ScriptedDispatcher {
public:
    // Sorts a call by its name: a probe replaces the stored state, a status command is answered
    // from the script or held, and anything else is queued for next_call. It returns true on every
    // path, also for a call whose answer is still to come.
    bool dispatch(CommandCall call) {
        std::unique_lock lock(mutex_);
        if (call.name == kProbeCommand) {
            // The answer and the state it came with are stored together, and the raised count
            // tells a waiting state() that this is a newer one.
            probe_ = std::move(call.answer);
            probe_state_ = std::move(call.args);
            ++probe_calls_;
            // Copied under the same lock as the state, so the counts describe what had arrived
            // when this probe did, not when the test gets round to asking.
            arrived_at_probe_ = arrived_;
        } else if (std::find(kStatusCommands.begin(), kStatusCommands.end(), call.name) != kStatusCommands.end()) {
            // Logged and counted before the script is looked up, so that a poll left pending still
            // shows up as a poll.
            status_log_.push_back(call.name);
            ++arrived_[call.name];
            // One entry per arrival of the first command; timing all three would give three
            // entries for one tick and spoil the spacing.
            if (call.name == kStatusCommands.front()) tick_times_.push_back(std::chrono::steady_clock::now());
            auto scripted = scripted_.find(call.name);
            if (scripted == scripted_.end()) {
                // Keeps the answer object until the next reset, so that the call stays pending
                // rather than losing its answer when this function returns.
                held_.push_back(std::move(call.answer));
                return true;
            }
            // A copy, because the test thread may replace or clear the script as soon as the lock
            // is released.
            const Answer answer = scripted->second;
            lock.unlock();
            // Answered before it is counted, so that a probe answered later reaches the
            // page after this answer.
            settle(*call.answer, answer);
            lock.lock();
            ++answered_[call.name];
        } else {
            // The whole call is kept, with its arguments and its answer, so that the test can
            // check the first and settle the second when it chooses.
            actions_.push_back(std::move(call));
        }
        changed_.notify_all();
        return true;
    }

    // Forgets everything of the page before; no status command is answered.
    void reset() {
        // Runs before the navigation, so what the new page sends lands in empty records. answered_
        // and probe_calls_ keep their values: the waits compare them with an earlier reading, so
        // only their growth matters.
        std::lock_guard lock(mutex_);
        scripted_.clear();
        held_.clear();
        actions_.clear();
        status_log_.clear();
        arrived_.clear();
        arrived_at_probe_.clear();
        tick_times_.clear();
        probe_.reset();
        probe_state_ = nullptr;
    }

    void script(const std::string& command, Answer answer) {
        std::lock_guard lock(mutex_);
        // Takes effect for calls that arrive from now on and replaces an earlier script; calls
        // already held stay pending.
        scripted_.insert_or_assign(command, std::move(answer));
    }

    // The first state that a freshly loaded page reports.
    json first_state() {
        std::unique_lock lock(mutex_);
        // `first` is required because a late probe from the page before would otherwise pass for
        // the new page; that page sends it as false after its first snapshot. The probe is left
        // pending, so the next state() can answer it. A timeout gives null.
        if (!wait(lock, [&] { return probe_ && probe_state_.value("first", false); })) return nullptr;
        return probe_state_;
    }

    // Answers the page's pending probe with the instruction and returns the state
    // that the page reports next.
    json state(json instruction = json::object()) {
        std::unique_lock lock(mutex_);
        if (!wait(lock, [&] { return probe_ != nullptr; })) return nullptr;
        // Takes the answer out under the lock, which leaves probe_ empty until the page probes
        // again, so the same probe cannot be answered twice.
        auto answer = std::exchange(probe_, nullptr);
        // Read before the answer goes out. The next probe may arrive before the lock is taken
        // again, and comparing with this number still recognises it.
        const auto seen = probe_calls_;
        // The main thread needs the mutex in dispatch to deliver the next probe, so it is not held
        // while the answer goes out.
        lock.unlock();
        answer->resolve(std::move(instruction));
        lock.lock();
        if (!wait(lock, [&] { return probe_calls_ > seen; })) return nullptr;
        return probe_state_;
    }

    // The returned state is taken after the click, so it shows what the page's handler did at
    // once, such as clearing the error line, while the command it sent may still be unanswered.
    json click(const std::string& id) { return state({{"click", id}}); }

    // Waits for the page's next call of the command.
    std::optional<CommandCall> next_call(const std::string& command) {
        std::unique_lock lock(mutex_);
        // Searches by name instead of taking the front, so that a different command queued earlier
        // stays there for its own next_call.
        auto queued = [&] {
            return std::find_if(actions_.begin(), actions_.end(), [&](const auto& c) { return c.name == command; });
        };
        if (!wait(lock, [&] { return queued() != actions_.end(); })) return std::nullopt;
        // The lock has been held since the wait succeeded, so this second search finds the entry
        // that ended the wait.
        auto found = queued();
        CommandCall call = std::move(*found);
        actions_.erase(found);
        return call;
    }

    // Waits until each command has been answered once more.
    void wait_for_answers(const std::vector<std::string>& commands) {
        std::unique_lock lock(mutex_);
        std::map<std::string, int> before;
        // The baseline is read under the lock, so answers counted earlier do not satisfy the wait.
        // A command not answered so far starts at zero, because operator[] creates its entry.
        for (const auto& command : commands) before[command] = answered_[command];
        // A timeout is recorded as a test failure but not returned, so the caller carries on with
        // whatever state the page is in.
        wait(lock, [&] {
            return std::all_of(commands.begin(), commands.end(),
                               [&](const auto& command) { return answered_[command] > before[command]; });
        });
    }

    // How often each status command had arrived when the page sent the state that
    // `state` returned last. The page sends the three polls of a tick in one go, so
    // this count never stops inside a tick.
    std::map<std::string, int> status_calls_at_state() {
        std::lock_guard lock(mutex_);
        return arrived_at_probe_;
    }

    // When the page's next `count` ticks began, by the test's clock: a tick begins
    // with its first status call.
    std::vector<std::chrono::steady_clock::time_point> next_ticks(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Ticks recorded before the call are skipped by index, which is why tick_times_ must not
        // shrink while a test is measuring.
        const std::size_t first = tick_times_.size();
        // Waits for the ticks one at a time so that each has its own limit: 17 ticks a second
        // apart would not fit into a single wait of ten seconds.
        for (std::size_t seen = 1; seen <= count; ++seen) {
            // The empty result is the sign of a timeout; callers compare the size with the count
            // they asked for.
            if (!wait(lock, [&] { return tick_times_.size() >= first + seen; })) return {};
        }
        return {tick_times_.begin() + static_cast<std::ptrdiff_t>(first),
                tick_times_.begin() + static_cast<std::ptrdiff_t>(first + count)};
    }

    std::vector<std::string> status_log() {
        std::lock_guard lock(mutex_);
        return status_log_;
    }

    void clear_status_log() {
        std::lock_guard lock(mutex_);
        // Clears the log alone. The tick times and the arrival counts stay, because other
        // measurements refer to them by index or by difference.
        status_log_.clear();
    }

private:
    template <class Predicate>
    bool wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
        // The lock is released while sleeping and held again when the predicate is tested and on
        // return. A condition that already holds returns at once. A timeout adds a failure that
        // does not end the test, so callers hand back null or an empty value for the test to
        // check.
        if (changed_.wait_for(lock, kWaitLimit, ready)) return true;
        ADD_FAILURE() << "the page did not answer in time";
        return false;
    }

    // Guards all the fields below, which the main thread changes in dispatch and the test thread
    // reads and changes in the other methods.
    std::mutex mutex_;
    std::condition_variable changed_;
    // A status command without an entry here is left pending.
    std::map<std::string, Answer> scripted_;
    // Counts settled status calls, raised after the answer went out; arrived_ also counts those
    // left pending.
    std::map<std::string, int> answered_;
    std::vector<std::shared_ptr<CallAnswer>> held_;
    // The page's calls other than probes and status commands, in order of arrival, until next_call
    // takes them out.
    std::deque<CommandCall> actions_;
    std::vector<std::string> status_log_;
    std::map<std::string, int> arrived_;
    std::map<std::string, int> arrived_at_probe_;
    std::vector<std::chrono::steady_clock::time_point> tick_times_;
    // Null while no probe is waiting, which is the case between answering one and the arrival of
    // the next.
    std::shared_ptr<CallAnswer> probe_;
    json probe_state_;
    int probe_calls_ = 0;
};

ScriptedDispatcher& dispatcher() {
    // One instance for the process, because the shell's callback on the main thread and the tests
    // on theirs have to meet in the same object.
    static ScriptedDispatcher instance;
    return instance;
}

AppRef& test_app() {
    // Filled by the setup hook before it starts the test thread, so the tests can read it without
    // a lock.
    static AppRef app;
    return app;
}

AppContext probe_context() {
    AppContext context = create_generated_context(embedded_asset_table());
    // Appended after the scripts that the context already has; the probe gives up at once if
    // window.morvShell does not exist when it runs.
    context.global_api_scripts.emplace_back(kProbeScript);
    // The label "control" is the one that main gives the window, and the two have to stay the
    // same.
    context.grants.allowed[std::string(kProbeCommand)] = {CommandGrant{true, {"control"}, {}}};
    return context;
}

// A member of the element as a state describes it; the fallback when the state lacks it.
template <class Value>
Value element_member(const json& state, const std::string& id, const std::string& member, Value fallback) {
    // Builds a path such as /elements/login/disabled. The fallback covers a path that does not
    // resolve within an object; on the null that state() returns after a timeout, value() throws
    // instead.
    return state.value(json::json_pointer("/elements/" + id + "/" + member), fallback);
}

std::string text(const json& state, const std::string& id) {
    // The fallback is "?" and not an empty string, so that a missing element cannot pass for one
    // whose text is expected to be empty.
    return element_member<std::string>(state, id, "text", "?");
}
bool disabled(const json& state, const std::string& id) { return element_member(state, id, "disabled", false); }
bool checked(const json& state, const std::string& id) { return element_member(state, id, "checked", false); }

json auth_status(const std::string& phase, const std::string& message) {
    // A user identifier accompanies the phase "signed_in" alone; the other phases carry null.
    return {{"phase", phase}, {"user_id", phase == "signed_in" ? json("u-1") : json(nullptr)}, {"message", message}};
}

json desktop_status(bool enabled, int submitted, bool tray, const std::string& message) {
    return {{"enabled", enabled}, {"submitted", submitted}, {"message", message}, {"tray", tray}};
}

// The version is passed as JSON because the tests need three forms of it: null, an empty string
// and a version number.
json update_status(bool enabled, bool busy, const std::string& phase, json version, const std::string& message) {
    return {{"enabled", enabled}, {"busy", busy}, {"phase", phase}, {"version", std::move(version)}, {"message", message}};
}

// Whether the page reports the visibility state within the wait limit.
bool page_becomes(const std::string& visibility) {
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < until) {
        // Each round is a full exchange with the page, which paces the loop without a sleep. A
        // result that is not an object means that the probe itself timed out, and that failure is
        // already recorded.
        const json state = dispatcher().state();
        if (!state.is_object()) return false;
        if (state.value("visibility", "") == visibility) return true;
    }
    return false;
}

// The number of whole ticks in a log of status calls, each the three commands in
// their order; the log may begin or end inside a tick.
std::size_t whole_ticks(std::vector<std::string> log) {
    // Drops the end of a tick that was under way when the log began; a log without the first
    // command becomes empty and counts zero. For desktop, update, auth, desktop, update, auth the
    // first two go, and 4 / 3 leaves one whole tick, with the last auth ignored.
    log.erase(log.begin(), std::find(log.begin(), log.end(), kStatusCommands.front()));
    const std::size_t ticks = log.size() / 3;
    // A call out of order is reported with its index but does not change the returned count.
    for (std::size_t i = 0; i < ticks * 3; ++i) EXPECT_EQ(log[i], kStatusCommands[i % 3]) << i;
    return ticks;
}

// Each test starts from a freshly loaded page whose status commands are pending.
class ControlPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the navigation: clearing afterwards could throw away the new page's
        // first probe or its first status calls.
        dispatcher().reset();
        auto window = test_app()->window("control");
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->navigate(std::string(kLocalPageBase) + "index.html").ok());
        // Nothing is scripted yet after the reset, so this state shows the page before any status
        // answer has reached it.
        start = dispatcher().first_state();
        ASSERT_TRUE(start.is_object());
    }

    // The spacing of the page's polls, in seconds, over a stretch of ticks whose
    // calls come whole and in order. Its median is taken: a tick that a busy machine
    // delays now and then, or the engine's catching up after it, does not move it.
    double median_tick_spacing() {
        constexpr std::size_t kSettlingTicks = 3;
        constexpr std::size_t kCountedTicks = 16;
        // The first ticks are waited for and thrown away, so that an irregular stretch after the
        // setup or after hiding the window does not enter the median.
        dispatcher().next_ticks(kSettlingTicks);
        dispatcher().clear_status_log();
        // One more than the number of spacings: 17 tick starts enclose 16 intervals.
        const auto ticks = dispatcher().next_ticks(kCountedTicks + 1);
        if (ticks.size() != kCountedTicks + 1) {
            ADD_FAILURE() << "the page stopped polling";
            return 0;
        }
        // At least, not exactly: the last tick may be complete or just begun when the log is read.
        // A remainder of the last settling tick at the front is dropped by whole_ticks.
        EXPECT_GE(whole_ticks(dispatcher().status_log()), kCountedTicks);
        std::vector<double> spacings;
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            spacings.push_back(std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count());
        }
        // Puts the element of index 8 where a full sort would put it, which is the upper of the
        // two middle values among 16.
        std::nth_element(spacings.begin(), spacings.begin() + kCountedTicks / 2, spacings.end());
        return spacings[kCountedTicks / 2];
    }

    // Scripts answers under which every button is enabled (update-install aside).
    void answer_everything() {
        dispatcher().script("auth_status", record(auth_status("signed_out", "Вы не вошли.")));
        dispatcher().script("desktop_status", record(desktop_status(true, 0, true, "Уведомления включены.")));
        // The phase "available" with a version enables the download button; the install button
        // needs the phase "verified", so a test that clicks it scripts that itself.
        dispatcher().script("update_status", record(update_status(true, false, "available", "0.6.1", "Доступно.")));
        // Waits for the page to poll again, since the calls held from before the scripts were set
        // are not answered.
        dispatcher().wait_for_answers(kStatusCommands);
    }

    json start;
};

TEST_F(ControlPage, ShowsItsInitialTextsInDocumentOrder) {
    // The footer names the host of the downloads address, so the expected text takes it from the
    // build setting instead of repeating it.
    const auto downloads = parse_url(build::kDownloadsOrigin);
    ASSERT_TRUE(downloads);
    // Tag, identifier, class and the element's own text, for every element of the page.
    const json expected = json::array({
        {"div", "page", "", ""},
        {"main", "", "", ""},
        {"header", "", "", "MORV"},
        {"span", "", "", "."},
        {"small", "", "", "ПРЕДВАРИТЕЛЬНАЯ ВЕРСИЯ · 0.6.0"},
        {"h1", "", "", "MORV рядом.\nДаже в фоне."},
        {"p", "", "", "Подтвердите вход в системном браузере. Кабинет откроется после проверки сессии."},
        {"div", "status", "", "Проверяем состояние…"},
        {"div", "", "actions", ""},
        {"button", "login", "", "Войти в браузере"},
        {"button", "resume", "secondary", "Восстановить вход"},
        {"button", "logout", "secondary", "Выйти / отменить вход"},
        {"section", "", "", ""},
        {"h2", "notification-heading", "", "Системные уведомления"},
        {"label", "", "", " Уведомлять о завершении сессии в фоне"},
        {"input", "notifications", "", ""},
        {"p", "desktop-status", "", "Проверяем настройки…"},
        {"div", "", "actions", ""},
        {"button", "notification-test", "secondary", "Тест уведомления"},
        {"button", "hide", "secondary", "Скрыть в трей"},
        {"p", "", "hint",
         "Повтор одного события подавляется на 60 секунд. Разрешения и режим фокусирования настраиваются в ОС. "
         "После завершения MORV уведомления не приходят."},
        {"section", "", "", ""},
        {"h2", "updates-heading", "", "Обновления MORV"},
        {"p", "update-status", "", "Проверяем канал обновлений…"},
        {"div", "", "actions", ""},
        {"button", "update-check", "secondary", "Проверить"},
        {"button", "update-download", "secondary", "Скачать и проверить"},
        {"button", "update-install", "secondary", "Установить и перезапустить"},
        {"p", "", "hint",
         "Перед установкой выйдите из аккаунта. Обновление перезапустит приложение. Пакеты принимаются только с "
         "подтверждённой подписью и версией."},
        {"footer", "", "",
         "Закрытие окна скрывает его в трей. Открыть снова или завершить MORV можно через значок в строке меню / "
         "области уведомлений.\nПредварительная версия. Реальные биржевые операции отключены. Установщики и сведения "
         "об обновлениях — на " +
             downloads->hostname() + "."},
        {"p", "error", "", ""},
    });
    const json& shown = start["texts"];
    // Ends the test on a different number of elements, so the loop below cannot read past the
    // shorter list, and prints what the page showed.
    ASSERT_EQ(shown.size(), expected.size()) << shown.dump();
    for (std::size_t index = 0; index < expected.size(); ++index) EXPECT_EQ(shown[index], expected[index]) << index;
}

TEST_F(ControlPage, StartsWithItsInitialButtonStatesBeforeAnyAnswer) {
    EXPECT_FALSE(checked(start, "notifications"));
    // These four can be used before any status is known; the buttons in the next list wait for an
    // answer that enables them.
    for (const char* id : {"login", "resume", "logout", "hide"}) EXPECT_FALSE(disabled(start, id)) << id;
    for (const char* id : {"notification-test", "update-check", "update-download", "update-install"}) {
        EXPECT_TRUE(disabled(start, id)) << id;
    }
    // The script started the three refreshes once, in this order, without waiting.
    const auto log = dispatcher().status_log();
    // There may be more than three, as the next tick can begin before the log is read, so just the
    // first three are compared.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), kStatusCommands);
}

TEST_F(ControlPage, DocumentIsTheServedPageWithItsStyle) {
    EXPECT_EQ(start["title"], "MORV · предварительная версия");
    EXPECT_EQ(start["lang"], "ru");
    EXPECT_EQ(start["sections"], json::array({"notification-heading", "updates-heading"}));
    // The roles are what makes assistive technology announce changes of these lines, so they are
    // checked along with the texts.
    for (const char* id : {"status", "desktop-status", "update-status"}) EXPECT_EQ(start["elements"][id]["role"], "status");
    EXPECT_EQ(start["elements"]["error"]["role"], "alert");
    // The style sheet loaded under the page's policy: the dark background.
    EXPECT_EQ(start["background"], "rgb(13, 16, 23)");
}

TEST_F(ControlPage, ShowsEachStatusAnswer) {
    // An empty optional means that the row makes no claim about that property, not that the
    // property should be empty.
    struct Expected {
        std::string id;
        std::optional<std::string> text;
        std::optional<bool> disabled;
        std::optional<bool> checked;
    };
    struct Step {
        const char* what;
        std::string command;
        Answer answer;
        std::vector<Expected> expected;
    };
    // The rows run in order on one page and build on each other. A "failed" row expects the button
    // states of the row before it: after "signing in" has disabled login and resume, the rejected
    // status changes the text and leaves both disabled. Moving or removing a row can therefore
    // change what a later one should expect.
    const Step steps[] = {
        {"signed out", "auth_status", record(auth_status("signed_out", "Вы не вошли.")),
         {{"status", "Вы не вошли.", {}, {}}, {"login", {}, false, {}}, {"resume", {}, false, {}},
          {"logout", {}, false, {}}}},
        {"signed in: its own text whatever the message", "auth_status",
         record(auth_status("signed_in", "Сессия активна.")),
         {{"status", "Вход подтверждён.", {}, {}}, {"login", {}, false, {}}, {"resume", {}, true, {}},
          {"logout", {}, false, {}}}},
        {"signing in: only logout stays", "auth_status",
         record(auth_status("signing_in", "Ожидаем подтверждение входа…")),
         {{"status", "Ожидаем подтверждение входа…", {}, {}}, {"login", {}, true, {}}, {"resume", {}, true, {}},
          {"logout", {}, false, {}}}},
        {"failed sign-in status keeps the buttons", "auth_status", rejection("Недопустимый источник."),
         {{"status", "Состояние входа недоступно.", {}, {}}, {"login", {}, true, {}}, {"resume", {}, true, {}}}},
        {"notifications off", "desktop_status", record(desktop_status(false, 0, true, "Уведомления выключены.")),
         {{"desktop-status", "Трей работает. Уведомления выключены. Передано ОС: 0.", {}, {}},
          {"notifications", {}, {}, false},
          {"notification-test", {}, true, {}}}},
        {"notifications on, no tray", "desktop_status",
         record(desktop_status(true, 12, false, "Уведомления включены.")),
         {{"desktop-status", "Трей недоступен. Уведомления включены. Передано ОС: 12.", {}, {}},
          {"notifications", {}, {}, true},
          {"notification-test", {}, false, {}}}},
        {"failed desktop status keeps box and button", "desktop_status", rejection("Недопустимый источник."),
         {{"desktop-status", "Состояние уведомлений недоступно.", {}, {}},
          {"notifications", {}, {}, true},
          {"notification-test", {}, false, {}}}},
        {"no version known", "update_status", record(update_status(true, false, "idle", nullptr, "Проверок не было.")),
         {{"update-status", "Проверок не было.", {}, {}}, {"update-check", {}, false, {}},
          {"update-download", {}, true, {}}, {"update-install", {}, true, {}}}},
        {"empty version counts as none", "update_status",
         record(update_status(true, false, "idle", "", "Проверок не было.")),
         {{"update-status", "Проверок не было.", {}, {}}, {"update-download", {}, true, {}}}},
        {"version available", "update_status",
         record(update_status(true, false, "available", "0.6.1", "Доступна новая версия.")),
         {{"update-status", "Версия 0.6.1. Доступна новая версия.", {}, {}}, {"update-check", {}, false, {}},
          {"update-download", {}, false, {}}, {"update-install", {}, true, {}}}},
        {"busy disables all three", "update_status",
         record(update_status(true, true, "downloading", "0.6.1", "Загрузка…")),
         {{"update-check", {}, true, {}}, {"update-download", {}, true, {}}, {"update-install", {}, true, {}}}},
        {"channel off disables all three", "update_status",
         record(update_status(false, false, "verified", "0.6.1", "Канал выключен.")),
         {{"update-check", {}, true, {}}, {"update-download", {}, true, {}}, {"update-install", {}, true, {}}}},
        {"verified: install, not download", "update_status",
         record(update_status(true, false, "verified", "0.6.1", "Пакет проверен.")),
         {{"update-status", "Версия 0.6.1. Пакет проверен.", {}, {}}, {"update-check", {}, false, {}},
          {"update-download", {}, true, {}}, {"update-install", {}, false, {}}}},
        {"failed update status keeps the buttons", "update_status", rejection("Недопустимый источник."),
         {{"update-status", "Состояние обновлений недоступно.", {}, {}}, {"update-check", {}, false, {}},
          {"update-download", {}, true, {}}, {"update-install", {}, false, {}}}},
    };
    for (const auto& step : steps) {
        dispatcher().script(step.command, step.answer);
        // The new answer reaches the page with its next poll, so a step can take about a second.
        // The probe answered afterwards arrives behind that answer, and the state shows its
        // effect.
        dispatcher().wait_for_answers({step.command});
        const json state = dispatcher().state();
        for (const auto& expected : step.expected) {
            if (expected.text) {
                EXPECT_EQ(text(state, expected.id), *expected.text) << step.what;
            }
            if (expected.disabled) {
                EXPECT_EQ(disabled(state, expected.id), *expected.disabled) << step.what << ": " << expected.id;
            }
            if (expected.checked) {
                EXPECT_EQ(checked(state, expected.id), *expected.checked) << step.what;
            }
        }
    }
}

TEST_F(ControlPage, PollsTheThreeStatusesInOrderEverySecondWhetherOrNotTheyAnswer) {
    // desktop_status is deliberately left without a script: its calls stay pending for the whole
    // test, and the polls have to go on regardless.
    dispatcher().script("auth_status", record(auth_status("signed_out", "Вы не вошли.")));
    dispatcher().script("update_status", record(update_status(true, false, "idle", nullptr, "Проверок не было.")));
    // Names just the two scripted commands; waiting for desktop_status as well would run into the
    // time limit.
    dispatcher().wait_for_answers({"auth_status", "update_status"});
    const double spacing = median_tick_spacing();
    // A tick makes three calls, so a spacing of 1.0 reads as 3 calls a second. The bounds leave
    // half a second either way.
    EXPECT_GT(spacing, 0.5) << "the page made " << 3 / spacing << " status calls a second";
    EXPECT_LT(spacing, 1.5) << "the page made " << 3 / spacing << " status calls a second";
}

// Hidden to the tray, the page still polls once a second: the engine would move a
// hidden page's one-second timer onto a two-second grid, halving the polls.
TEST_F(ControlPage, PollsTheThreeStatusesEverySecondWhileItsWindowIsHidden) {
    answer_everything();
    auto window = test_app()->window("control");
    // Hiding goes through the shell's window, not the page's own button, so no hide_windows call
    // is left in the queue.
    ASSERT_TRUE(window->hide().ok());
    // The measurement must not start before the page itself reports that it is hidden, or it would
    // count ticks of the visible page.
    ASSERT_TRUE(page_becomes("hidden"));
    const double spacing = median_tick_spacing();
    // On a two-second grid the median would be about 2.0, well above this bound.
    EXPECT_LT(spacing, 1.5) << "hidden, the page made " << 3 / spacing << " status calls a second";

    // All tests share this window, and SetUp loads the page anew without showing the window, so
    // the test has to bring it back.
    ASSERT_TRUE(window->show().ok());
    EXPECT_TRUE(page_becomes("visible"));
}

TEST_F(ControlPage, PollsThatBringNoChangeLeaveTheDocumentUntouched) {
    answer_everything();
    const json shown = dispatcher().state();
    // Two more rounds of answers identical to those already shown; a page that rewrote its texts
    // on each poll would raise the mutation count here.
    dispatcher().wait_for_answers(kStatusCommands);
    dispatcher().wait_for_answers(kStatusCommands);
    const json later = dispatcher().state();
    EXPECT_EQ(later.value("elements", json()), shown.value("elements", json()));
    EXPECT_EQ(later.value("mutations", -1), shown.value("mutations", -1));

    // A change is still written, and only where it is.
    dispatcher().script("desktop_status", record(desktop_status(true, 1, true, "Уведомления включены.")));
    dispatcher().wait_for_answers({"desktop_status"});
    // A further round repeats the new values, which shows that the change is written once and not
    // again with each poll.
    dispatcher().wait_for_answers(kStatusCommands);
    const json changed = dispatcher().state();
    EXPECT_EQ(text(changed, "desktop-status"), "Трей работает. Уведомления включены. Передано ОС: 1.");
    // Exactly one mutation record is allowed: rewriting the box, a button or another line as well
    // would add more.
    EXPECT_EQ(changed.value("mutations", -1), later.value("mutations", -1) + 1);
}

// The status commands that arrived between two counts beyond the polls of whole
// ticks: each command's calls less those of the command called least.
std::map<std::string, int> calls_beyond_the_polls(const std::map<std::string, int>& before,
                                                  const std::map<std::string, int>& after) {
    // A command that had not arrived at the time of a count has no entry, and is taken as zero.
    const auto count = [](const std::map<std::string, int>& counts, const std::string& command) {
        const auto found = counts.find(command);
        return found == counts.end() ? 0 : found->second;
    };
    std::map<std::string, int> beyond;
    for (const auto& command : kStatusCommands) beyond[command] = count(after, command) - count(before, command);
    // The smallest difference is taken as the number of polls, which holds as long as at least one
    // command had no extra call. With differences of 3, 2 and 2 the polls are 2, and the result is
    // one extra call of the first command and none of the others.
    const int polls = std::min_element(beyond.begin(), beyond.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->second;
    for (auto& entry : beyond) entry.second -= polls;
    return beyond;
}

TEST_F(ControlPage, ButtonsInvokeTheirCommandAndShowItsRejection) {
    // `clears_error` says whether a click empties the error line at once, before the command is
    // answered. An empty `refresh` means that no status command follows.
    struct Case {
        std::string button;
        std::string command;
        bool clears_error;
        std::string update_phase;  // so that the update buttons are enabled
        std::optional<std::string> refresh;  // the status command that follows each answer
    };
    const Case cases[] = {
        {"login", "native_login", true, "available", "auth_status"},
        {"resume", "native_resume", true, "available", "auth_status"},
        {"logout", "native_logout", true, "available", "auth_status"},
        {"notification-test", "notification_test", false, "available", "desktop_status"},
        {"hide", "hide_windows", false, "available", std::nullopt},
        {"update-check", "update_check", true, "available", "update_status"},
        {"update-download", "update_download", true, "available", "update_status"},
        {"update-install", "update_install", true, "verified", "update_status"},
    };
    answer_everything();
    for (const auto& c : cases) {
        std::map<std::string, int> refreshed;
        // A name compared with an empty optional is unequal, so for "hide" all three expected
        // counts are zero.
        for (const auto& command : kStatusCommands) refreshed[command] = command == c.refresh ? 1 : 0;

        dispatcher().script("update_status", record(update_status(true, false, c.update_phase, "0.6.1", "Готово.")));
        // The button under test may still be disabled from the phase before; a click on a disabled
        // button would send no command.
        dispatcher().wait_for_answers({"update_status"});

        // An earlier message on the error line.
        dispatcher().click("hide");
        auto hide = dispatcher().next_call("hide_windows");
        ASSERT_TRUE(hide) << c.button;
        hide->answer->reject("Прежняя ошибка.");
        // The rejection is sent before the pending probe is answered, so this state already
        // contains the message.
        ASSERT_EQ(text(dispatcher().state(), "error"), "Прежняя ошибка.") << c.button;

        json state = dispatcher().click(c.button);
        // Counts as of the state just taken, with the command still unanswered, so a refresh found
        // beyond them belongs to the answer.
        auto before = dispatcher().status_calls_at_state();
        auto call = dispatcher().next_call(c.command);
        ASSERT_TRUE(call) << c.button;
        EXPECT_EQ(text(state, "error"), c.clears_error ? "" : "Прежняя ошибка.") << c.button;
        // The polls go on while the command is pending.
        dispatcher().wait_for_answers(kStatusCommands);

        const std::string failure = "Ошибка команды " + c.command + ".";
        call->answer->reject(failure);
        // This state() also renews the counts that the next check reads, so the two lines cannot
        // change places.
        EXPECT_EQ(text(dispatcher().state(), "error"), failure) << c.button;
        EXPECT_EQ(calls_beyond_the_polls(before, dispatcher().status_calls_at_state()), refreshed)
            << c.button << " after its rejection";

        // A success writes nothing to the error line.
        dispatcher().click(c.button);
        // Taken anew, so that the refresh after the rejection is not counted a second time.
        before = dispatcher().status_calls_at_state();
        call = dispatcher().next_call(c.command);
        ASSERT_TRUE(call) << c.button;
        call->answer->resolve(nullptr);
        // The line held `failure` before this click: a button that clears it leaves it empty, and
        // the others leave the failure standing, since the success itself writes nothing.
        EXPECT_EQ(text(dispatcher().state(), "error"), c.clears_error ? "" : failure) << c.button;
        EXPECT_EQ(calls_beyond_the_polls(before, dispatcher().status_calls_at_state()), refreshed)
            << c.button << " after its success";
    }
}

TEST_F(ControlPage, FailedSettingChangeIsUndoneAfterTheRefresh) {
    answer_everything();
    dispatcher().script("desktop_status", record(desktop_status(false, 0, true, "Уведомления выключены.")));
    dispatcher().wait_for_answers({"desktop_status"});
    // The box has to be off before the click, as the click turns it over and the command carries
    // the new value.
    ASSERT_FALSE(checked(dispatcher().state(), "notifications"));

    dispatcher().click("notifications");
    auto change = dispatcher().next_call("notifications_enabled");
    ASSERT_TRUE(change);
    // The page sends the state that the user asked for, not the one the program last reported.
    EXPECT_EQ(change->args, (json{{"enabled", true}}));

    // A poll that answers while the change is pending leaves the box alone but
    // updates the rest.
    dispatcher().script("desktop_status", record(desktop_status(false, 4, false, "Уведомления выключены.")));
    dispatcher().wait_for_answers({"desktop_status"});
    json state = dispatcher().state();
    EXPECT_TRUE(checked(state, "notifications"));
    // The button follows the reported setting, which is still off, although the box already shows
    // the requested one.
    EXPECT_TRUE(disabled(state, "notification-test"));
    EXPECT_EQ(text(state, "desktop-status"), "Трей недоступен. Уведомления выключены. Передано ОС: 4.");

    change->answer->reject("Не удалось сохранить настройку уведомлений.");
    // The box goes back when a status answer arrives after the rejection, and the script still
    // reports the setting as off.
    dispatcher().wait_for_answers({"desktop_status"});
    state = dispatcher().state();
    EXPECT_EQ(text(state, "error"), "Не удалось сохранить настройку уведомлений.");
    EXPECT_FALSE(checked(state, "notifications"));
}

TEST_F(ControlPage, SavedSettingChangeEndsWithTheSettingTheProgramHolds) {
    answer_everything();
    // Puts a message on the error line, so that the end of the test can show that neither the
    // change nor its success removes it.
    dispatcher().click("hide");
    auto hide = dispatcher().next_call("hide_windows");
    ASSERT_TRUE(hide);
    hide->answer->reject("Прежняя ошибка.");
    // answer_everything reported the setting as on, so the click below asks to turn it off.
    ASSERT_TRUE(checked(dispatcher().state(), "notifications"));

    json state = dispatcher().click("notifications");
    EXPECT_FALSE(checked(state, "notifications"));
    auto change = dispatcher().next_call("notifications_enabled");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->args, (json{{"enabled", false}}));
    // The program answers success but still holds the setting on.
    change->answer->resolve(nullptr);
    // The script still says "enabled", so the next status answer contradicts the box that the
    // click cleared, and the box has to follow the program.
    dispatcher().wait_for_answers({"desktop_status"});
    state = dispatcher().state();
    EXPECT_TRUE(checked(state, "notifications"));
    EXPECT_EQ(text(state, "error"), "Прежняя ошибка.");
}

}  // namespace
}  // namespace morv

// The shell owns the main thread for the rest of the process, so the tests run on a
// thread of their own, started by setup, and their result is the exit code.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    morv::ShellBuilder builder;
    // Forwards to the shared dispatcher, so a test's scripts apply to calls that the shell
    // delivers on the main thread.
    builder.command_dispatcher([](morv::CommandCall call) { return morv::dispatcher().dispatch(std::move(call)); });
    builder.setup_hook([](const morv::AppRef& app) -> morv::Status {
        morv::WindowSettings settings;
        // The tests look the window up by this label, and the probe's grant names it too.
        settings.label = "control";
        settings.content = morv::WindowContent::local_page("index.html");
        settings.title = "MORV · вход и уведомления";
        settings.inner_size = {800, 840};
        // A window that cannot be built is handed back as the hook's failure, and no test thread
        // is started.
        if (auto window = app->build_window(std::move(settings)); !window) return window.failure();
        // Stored before the thread starts, because SetUp uses it right away.
        morv::test_app() = app;
        // The thread is detached so that the hook can return: the page and the dispatcher need the
        // main thread, while the tests block waiting for them. The lambda holds its own copy of
        // `app`, since the hook's parameter does not outlive the call. RUN_ALL_TESTS returns 0
        // when all tests pass and 1 otherwise.
        std::thread([app] { app->request_exit(RUN_ALL_TESTS()); }).detach();
        return morv::success();
    });
    auto shell = morv::build_gtk_shell(std::move(builder), morv::probe_context());
    // Without a shell there is no page to test, so the process reports failure itself instead of
    // waiting for a test result.
    if (!shell) {
        std::cerr << "cannot build the shell: " << shell.message() << "\n";
        return 1;
    }
    (*shell)->run([](const morv::AppRef&, const morv::RunEvent&) {});
}
