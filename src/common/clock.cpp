/*
 * Reads the standard clocks for the process-wide Clock and turns wall time into whole unsigned
 * seconds.
 */
#include "common/clock.h"

#include <thread>

namespace morv {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override {
        return std::chrono::steady_clock::now();
    }
    // Without the qualifier the name would find this member and call itself without end.
    std::uint64_t unix_now() override { return morv::unix_now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::uint64_t unix_seconds(std::chrono::system_clock::duration since_epoch) noexcept {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A negative count would wrap to a huge unsigned value. The cast above truncates toward zero,
    // so -1 ns is already 0 here.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_now() { return unix_seconds(std::chrono::system_clock::now().time_since_epoch()); }

Clock& system_clock() {
    // Never destroyed: a detached thread may still read it while the process exits.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

}  // namespace morv
