// One call that a page makes over the command channel, as the dispatcher gets it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/events.h"
#include "shell/managed_states.h"
#include "shell/window.h"

namespace morv {

// Settles the page's pending call exactly once; later answers are dropped.
// Safe to use from any thread.
class CallAnswer {
public:
    using Sink = std::function<void(bool resolved, nlohmann::json value)>;
    // Takes a resolution whose value is JSON text serialised already.
    using TextSink = std::function<void(std::string json_text)>;
    explicit CallAnswer(Sink sink, TextSink text_sink = {})
        : sink_(std::move(sink)), text_sink_(std::move(text_sink)) {}

    void resolve(nlohmann::json value) { settle(true, std::move(value)); }
    void reject(nlohmann::json value) { settle(false, std::move(value)); }

    // Resolves with a value that is valid JSON text already, such as a record whose
    // object members keep their own order. The text sink passes it on as it stands;
    // an answer path without one gets the parsed value (nlohmann::json sorts its keys).
    void resolve_json_text(std::string json_text) {
        if (settled_.exchange(true)) return;
        if (text_sink_) return text_sink_(std::move(json_text));
        sink_(true, nlohmann::json::parse(json_text));
    }

private:
    void settle(bool resolved, nlohmann::json value) {
        if (!settled_.exchange(true)) sink_(resolved, std::move(value));
    }

    Sink sink_;
    TextSink text_sink_;
    std::atomic<bool> settled_{false};
};

struct CommandCall {
    std::string name;
    nlohmann::json args = nlohmann::json::object();
    WindowRef window;  // null when the calling web view does not fill a window
    AppRef app;
    std::shared_ptr<CallAnswer> answer;
};

// The shell's own parameter supply. A parameter that cannot be supplied gives an
// error that names it and the command.
Failure missing_parameter(const CommandCall& call, std::string_view parameter, std::string_view reason);
Result<WindowRef> supply_window(const CommandCall& call);
Result<bool> supply_bool(const CommandCall& call, const std::string& key);

template <class T>
Result<std::shared_ptr<T>> supply_state(const CommandCall& call, const ManagedStates& states,
                                        std::string_view parameter) {
    if (auto state = states.try_get<T>()) return state;
    return missing_parameter(call, parameter, "its state was never registered");
}

using CommandDispatcher = std::function<bool(CommandCall call)>;

}  // namespace morv
