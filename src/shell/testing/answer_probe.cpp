#include "shell/testing/answer_probe.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace morv::testing {

struct AnswerProbe::State {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<CallOutcome> outcome;
};

AnswerProbe::AnswerProbe() : state_(std::make_shared<State>()) {
    answer_ = std::make_shared<CallAnswer>([state = state_](bool resolved, nlohmann::json value) {
        {
            std::lock_guard lock(state->mutex);
            state->outcome = CallOutcome{resolved, std::move(value)};
        }
        state->answered.notify_all();
    });
}

std::optional<CallOutcome> AnswerProbe::wait_for_answer(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    state_->answered.wait_for(lock, timeout, [&] { return state_->outcome.has_value(); });
    return state_->outcome;
}

std::optional<CallOutcome> AnswerProbe::outcome() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcome;
}

DispatchedCall dispatch_and_wait(const CommandDispatcher& dispatcher, CommandCall call,
                                 std::chrono::milliseconds timeout) {
    AnswerProbe probe;
    call.answer = probe.answer();
    DispatchedCall dispatched;
    dispatched.handled = dispatcher(std::move(call));
    dispatched.outcome = dispatched.handled ? probe.wait_for_answer(timeout) : probe.outcome();
    return dispatched;
}

}  // namespace morv::testing
