// Counts the requests a page makes of the shell, one second at a time, against a
// bound on how many one second may hold.
#pragma once

#include <chrono>

namespace morv {

class RequestBound {
public:
    using Clock = std::chrono::steady_clock;

    explicit RequestBound(int per_second) : per_second_(per_second) {}

    // Counts a request made at `now` as `weight` requests. A second begins with
    // the first request after the previous second has passed; false once the
    // requests of the current second number more than the bound, and from then on.
    bool admit(Clock::time_point now, int weight = 1);
    // Whether a second has held more requests than the bound.
    bool exceeded() const { return exceeded_; }

private:
    const int per_second_;
    Clock::time_point second_began_;
    int in_second_ = 0;
    bool exceeded_ = false;
};

}  // namespace morv
