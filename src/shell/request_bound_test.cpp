#include "shell/request_bound.h"

#include <vector>

#include <gtest/gtest.h>

namespace morv {
namespace {

using namespace std::chrono_literals;

struct Arrivals {
    const char* what;
    std::vector<std::chrono::milliseconds> at;  // since the first request
    bool admitted;                              // whether the last one is admitted
    int weight = 1;                             // of each request
};

TEST(RequestBound, AdmitsAsManyRequestsAsTheBoundInAnyOneSecond) {
    const std::vector<Arrivals> cases = {
        {"three at once", {0ms, 0ms, 0ms}, true},
        {"four at once", {0ms, 0ms, 0ms, 0ms}, false},
        {"four within the first second", {0ms, 300ms, 600ms, 999ms}, false},
        {"the fourth a second after the first", {0ms, 300ms, 600ms, 1000ms}, true},
        {"three a second for five seconds",
         {0ms, 10ms, 20ms, 1000ms, 1010ms, 1020ms, 2000ms, 2010ms, 2020ms, 3000ms, 3010ms, 3020ms, 4000ms, 4010ms,
          4020ms},
         true},
        {"a second counted from its own first request", {0ms, 900ms, 950ms, 1500ms, 1600ms, 1700ms}, true},
        {"four in the second that began at 1.5 s", {0ms, 900ms, 950ms, 1500ms, 1600ms, 1700ms, 2400ms}, false},
        {"refused for good once past the bound", {0ms, 0ms, 0ms, 0ms, 5000ms}, false},
        {"one of weight three", {0ms}, true, 3},
        {"two of weight two", {0ms, 500ms}, false, 2},
        {"two of weight two a second apart", {0ms, 1000ms}, true, 2},
    };
    for (const auto& arrivals : cases) {
        RequestBound bound(3);
        const auto start = RequestBound::Clock::now();
        bool admitted = true;
        for (auto at : arrivals.at) admitted = bound.admit(start + at, arrivals.weight);
        EXPECT_EQ(admitted, arrivals.admitted) << arrivals.what;
    }
}

}  // namespace
}  // namespace morv
