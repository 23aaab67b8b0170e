#include "auth/callback_listener.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "auth/callback_request.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr auto kDeadline = 120s;
constexpr auto kAcceptPause = 100ms;
constexpr auto kConnectionBound = 2s;  // from the accept to the end of the request
constexpr auto kCheckInterval = 100ms;
constexpr std::size_t kBufferSize = 8192;
constexpr std::size_t kMaxConnections = 256;
constexpr std::string_view kEndOfHead = "\r\n\r\n";
constexpr std::string_view kCancelled = "Вход отменён или время ожидания истекло.";

// When the wait has to stop: its deadline, or a newer attempt.
struct Watch {
    const std::atomic<std::uint64_t>& attempt;
    std::uint64_t generation;
    TimePoint deadline;

    bool stopped(TimePoint now) const { return now >= deadline || attempt.load() != generation; }
};

milliseconds rounded_up(TimePoint::duration duration) {
    return std::max(std::chrono::ceil<milliseconds>(duration), milliseconds(0));
}

// One accepted connection and the request read from it so far.
struct PendingRequest {
    LoopbackConnection connection;
    TimePoint accepted_at;
    TimePoint last_heard;  // its accept or its latest bytes
    SecretBytes buffer{kBufferSize};
    std::size_t filled = 0;
    // Its head is complete, its buffer full, or its stream has ended (the peer
    // closed it or a receive failed).
    bool read_to_the_end = false;

    std::string_view read() const { return {reinterpret_cast<const char*>(buffer.data()), filled}; }
    TimePoint cut_off() const { return accepted_at + kConnectionBound; }

    // Takes what has arrived, up to a full buffer.
    void receive(TimePoint now) {
        const auto received = connection.receive({buffer.data() + filled, buffer.size() - filled}, 0ms);
        using Kind = LoopbackConnection::Received::Kind;
        if (received.kind == Kind::nothing_yet) return;
        if (received.kind == Kind::bytes) {
            filled += received.count;
            last_heard = now;
            read_to_the_end = filled == buffer.size() || read().find(kEndOfHead) != std::string_view::npos;
        } else {
            read_to_the_end = true;
        }
    }

    // Judged once read to the end or when its time is up, however the bytes
    // trickle in.
    bool ready_to_judge(TimePoint now) const { return read_to_the_end || now >= cut_off(); }
};

// Takes the connections waiting at the listener, at most kMaxConnections in one
// pass. When all places are taken, the connection that has been idle longest is
// closed without an answer to make room.
Status take_waiting_connections(LoopbackListener& listener, std::vector<PendingRequest>& pending, TimePoint now) {
    for (std::size_t taken = 0; taken < kMaxConnections; ++taken) {
        auto accepted = listener.accept();
        if (!accepted) return accepted.failure();
        if (!*accepted) break;
        if (pending.size() == kMaxConnections) {
            pending.erase(std::ranges::min_element(pending, {}, &PendingRequest::last_heard));
        }
        pending.push_back(PendingRequest{std::move(**accepted), now, now});
    }
    return success();
}

// Waits at most `wait` for a new connection or for bytes (or an end) on any
// pending one, and receives from those that have some.
void receive_arrivals(const LoopbackListener& listener, std::vector<PendingRequest>& pending, milliseconds wait,
                      Clock& clock) {
    std::vector<pollfd> watched;
    watched.reserve(pending.size() + 1);
    watched.push_back({listener.descriptor(), POLLIN, 0});
    for (const PendingRequest& request : pending) watched.push_back({request.connection.descriptor(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), static_cast<int>(wait.count())) <= 0) return;

    const TimePoint now = clock.monotonic_now();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (watched[i + 1].revents != 0) pending[i].receive(now);
    }
}

// How long the connections may be waited for before one of them, or the wait as
// a whole, has to be looked at again.
milliseconds next_wait(const std::vector<PendingRequest>& pending, const Watch& watch, TimePoint now) {
    milliseconds wait = std::min(milliseconds(kCheckInterval), rounded_up(watch.deadline - now));
    for (const PendingRequest& request : pending) wait = std::min(wait, rounded_up(request.cut_off() - now));
    return wait;
}

// Answers and closes, in the order of their accept, the connections whose
// request is ready to judge; the first one accepted gives the code.
std::optional<SecretString> judge_ready(std::vector<PendingRequest>& pending, TimePoint now,
                                        std::string_view redirect_uri, std::string_view expected_state) {
    for (auto request = pending.begin(); request != pending.end();) {
        if (!request->ready_to_judge(now)) {
            ++request;
            continue;
        }
        std::optional<SecretString> code = judge_callback_request(request->read(), redirect_uri, expected_state);
        request->connection.send_without_waiting(callback_answer(code.has_value()));
        if (code) return code;
        request = pending.erase(request);
    }
    return std::nullopt;
}

}  // namespace

Result<SecretString> await_callback(Auth& auth, LoopbackListener listener, std::string_view redirect_uri,
                                    std::string_view expected_state, std::uint64_t generation) {
    return await_callback(auth.attempt, auth.clock, std::move(listener), redirect_uri, expected_state, generation);
}

Result<SecretString> await_callback(const std::atomic<std::uint64_t>& attempt, Clock& clock,
                                    LoopbackListener listener, std::string_view redirect_uri,
                                    std::string_view expected_state, std::uint64_t generation) {
    // Held here so that the listener and every connection close when this
    // returns, whatever the outcome; a connection still being read gets no answer.
    LoopbackListener served = std::move(listener);
    std::vector<PendingRequest> pending;  // in the order of their accept
    const Watch watch{attempt, generation, clock.monotonic_now() + kDeadline};
    for (TimePoint now = clock.monotonic_now(); !watch.stopped(now); now = clock.monotonic_now()) {
        if (auto code = judge_ready(pending, now, redirect_uri, expected_state)) return std::move(*code);
        if (Status taken = take_waiting_connections(served, pending, now); !taken) return taken.failure();
        if (pending.empty()) {
            clock.sleep_for(kAcceptPause);
            continue;
        }
        receive_arrivals(served, pending, next_wait(pending, watch, now), clock);
    }
    return fail(std::string(kCancelled));
}

}  // namespace morv
