// Wall clock and monotonic clock, behind an interface that tests replace.
#pragma once

#include <chrono>
#include <cstdint>

namespace morv {

// Whole seconds since the Unix epoch from the wall clock; 0 when the clock reads
// earlier than the epoch.
std::uint64_t unix_now();

// Whole seconds of a time since the epoch; 0 for times before it.
std::uint64_t unix_seconds(std::chrono::system_clock::duration since_epoch) noexcept;

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    // Whole seconds since the Unix epoch, as `unix_now` above.
    virtual std::uint64_t unix_now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The system's clocks; lives for the whole process.
Clock& system_clock();

}  // namespace morv
