#include "auth/callback_listener.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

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
constexpr std::string_view kEndOfHead = "\r\n\r\n";
constexpr std::string_view kCancelled = "Вход отменён или время ожидания истекло.";

// When the wait has to stop: its deadline, or a newer attempt.
struct Watch {
    const std::atomic<std::uint64_t>& attempt;
    std::uint64_t generation;
    Clock& clock;
    TimePoint deadline;

    bool stopped(TimePoint now) const { return now >= deadline || attempt.load() != generation; }
};

milliseconds rounded_up(TimePoint::duration duration) {
    return std::max(std::chrono::ceil<milliseconds>(duration), milliseconds(0));
}

// Reads one request into `buffer`, receive after receive, until kConnectionBound
// has passed since `accepted_at` (however the bytes trickle in), a receive fails,
// the peer ends its stream, the head is complete or the buffer is full. While
// waiting it looks at the watch every kCheckInterval and gives up (nullopt) once
// it has stopped. Otherwise the result is the number of bytes read.
std::optional<std::size_t> read_request(LoopbackConnection& connection, SecretBytes& buffer, const Watch& watch,
                                        TimePoint accepted_at) {
    std::size_t filled = 0;
    const TimePoint cut_off = accepted_at + kConnectionBound;
    while (filled < buffer.size()) {
        const TimePoint now = watch.clock.monotonic_now();
        if (watch.stopped(now)) return std::nullopt;
        if (now >= cut_off) break;

        const milliseconds wait =
            std::min({milliseconds(kCheckInterval), rounded_up(cut_off - now), rounded_up(watch.deadline - now)});
        const auto received = connection.receive({buffer.data() + filled, buffer.size() - filled}, wait);
        using Kind = LoopbackConnection::Received::Kind;
        if (received.kind == Kind::nothing_yet) continue;
        if (received.kind != Kind::bytes) break;

        filled += received.count;
        const std::string_view read(reinterpret_cast<const char*>(buffer.data()), filled);
        if (read.find(kEndOfHead) != std::string_view::npos) break;
    }
    return filled;
}

}  // namespace

Result<SecretString> await_callback(Auth& auth, LoopbackListener listener, std::string_view redirect_uri,
                                    std::string_view expected_state, std::uint64_t generation) {
    return await_callback(auth.attempt, auth.clock, std::move(listener), redirect_uri, expected_state, generation);
}

Result<SecretString> await_callback(const std::atomic<std::uint64_t>& attempt, Clock& clock,
                                    LoopbackListener listener, std::string_view redirect_uri,
                                    std::string_view expected_state, std::uint64_t generation) {
    // Held here so that it closes when this returns, whatever the outcome.
    LoopbackListener served = std::move(listener);
    const Watch watch{attempt, generation, clock, clock.monotonic_now() + kDeadline};
    while (!watch.stopped(clock.monotonic_now())) {
        auto accepted = served.accept();
        if (!accepted) return accepted.failure();
        if (!*accepted) {
            clock.sleep_for(kAcceptPause);
            continue;
        }

        const TimePoint accepted_at = clock.monotonic_now();
        LoopbackConnection& connection = **accepted;
        SecretBytes buffer(kBufferSize);
        const std::optional<std::size_t> filled = read_request(connection, buffer, watch, accepted_at);
        if (!filled) break;

        const std::string_view request(reinterpret_cast<const char*>(buffer.data()), *filled);
        std::optional<SecretString> code = judge_callback_request(request, redirect_uri, expected_state);
        connection.send_without_waiting(callback_answer(code.has_value()));
        if (code) return std::move(*code);
    }
    return fail(std::string(kCancelled));
}

}  // namespace morv
