#include "shell/request_bound.h"

namespace morv {

bool RequestBound::admit(Clock::time_point now, int weight) {
    if (exceeded_) return false;
    if (in_second_ == 0 || now - second_began_ >= std::chrono::seconds(1)) {
        second_began_ = now;
        in_second_ = 0;
    }
    in_second_ += weight;
    exceeded_ = in_second_ > per_second_;
    return !exceeded_;
}

}  // namespace morv
