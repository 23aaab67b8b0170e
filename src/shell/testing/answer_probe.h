// Catches the answer of a command call, for tests that wait for it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/command_call.h"

namespace morv::testing {

struct CallOutcome {
    bool resolved = false;  // false: the call was rejected
    nlohmann::json value;
};

class AnswerProbe {
public:
    AnswerProbe();

    // The answer path to put into a call; the same one each time.
    std::shared_ptr<CallAnswer> answer() const { return answer_; }

    // The answer, once it has come; nothing when the time runs out first.
    std::optional<CallOutcome> wait_for_answer(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The answer if it has come already.
    std::optional<CallOutcome> outcome() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<CallAnswer> answer_;
};

struct DispatchedCall {
    bool handled = false;  // what the dispatcher returned
    std::optional<CallOutcome> outcome;
};

// Hands the call to the dispatcher with a fresh probe as its answer path and waits
// for the answer; does not wait when the dispatcher does not take the call, and then
// gives only an answer made before it returned.
DispatchedCall dispatch_and_wait(const CommandDispatcher& dispatcher, CommandCall call,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace morv::testing
