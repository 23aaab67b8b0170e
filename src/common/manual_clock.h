// A clock for tests: time moves only when the test moves it or something sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "common/clock.h"

namespace morv {

class ManualClock final : public Clock {
public:
    using OnSleep = std::function<void(std::chrono::milliseconds)>;

    explicit ManualClock(std::uint64_t start_unix_seconds = 1'700'000'000)
        : wall_(std::chrono::seconds(start_unix_seconds)) {}

    std::chrono::steady_clock::time_point monotonic_now() override {
        std::lock_guard lock(mutex_);
        return monotonic_;
    }

    std::uint64_t unix_now() override {
        std::lock_guard lock(mutex_);
        return unix_seconds(wall_);
    }

    // Moves both clocks forward, then calls the sleep hook (outside the clock's lock).
    void sleep_for(std::chrono::milliseconds duration) override {
        OnSleep hook;
        {
            std::lock_guard lock(mutex_);
            monotonic_ += duration;
            wall_ += duration;
            ++sleeps_;
            hook = on_sleep_;
        }
        if (hook) hook(duration);
    }

    // Moves both clocks forward.
    void advance(std::chrono::milliseconds duration) {
        std::lock_guard lock(mutex_);
        monotonic_ += duration;
        wall_ += duration;
    }

    // Sets the wall clock alone, as when the user or the system changes it;
    // negative values read earlier than the epoch.
    void set_wall(std::chrono::milliseconds since_epoch) {
        std::lock_guard lock(mutex_);
        wall_ = since_epoch;
    }

    // Called after every sleep; it may move the clocks, count rounds, or throw
    // to stop a loop under test.
    void set_on_sleep(OnSleep hook) {
        std::lock_guard lock(mutex_);
        on_sleep_ = std::move(hook);
    }

    std::uint64_t sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point monotonic_{};
    std::chrono::milliseconds wall_;
    std::uint64_t sleeps_ = 0;
    OnSleep on_sleep_;
};

}  // namespace morv
