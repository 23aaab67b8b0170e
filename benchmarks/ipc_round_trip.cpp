// Round trip of one admitted command: the page calls `core.invoke`, the shell admits
// the call and hands it to the dispatcher, which answers at once, and the page's
// promise resolves. The page makes its calls one after another, each once the
// previous one has resolved, so the time between two calls reaching the dispatcher
// is one whole round trip. The shell's clock times them: the page's own clock is
// coarsened to a millisecond. The figure is the median over the calls; goal: under 1 ms.
//
// Run inside a desktop session: tests/harness/session.sh ipc_round_trip_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace {

using namespace morv;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpCalls = 200;
constexpr int kMeasuredCalls = 12000;
constexpr double kGoalMicroseconds = 1000.0;

int run() {
    auto app = morv::testing::test_app();
    // The dispatcher runs on the main thread, as does everything else here.
    std::vector<Clock::time_point> arrivals;
    arrivals.reserve(kWarmUpCalls + kMeasuredCalls + 1);
    {
        std::lock_guard lock(morv::testing::shell_record().mutex);
        morv::testing::shell_record().dispatcher = [&arrivals](CommandCall call) {
            arrivals.push_back(Clock::now());
            call.answer->resolve(nullptr);
            return true;
        };
    }
    WindowSettings settings;
    settings.label = "control";
    settings.content = WindowContent::local_page("index.html");
    settings.inner_size = {320, 240};
    auto built = app->build_window(std::move(settings));
    if (!built) {
        std::fprintf(stderr, "no window: %s\n", built.message().c_str());
        return 1;
    }
    auto window = std::dynamic_pointer_cast<GtkWebWindow>(*built);
    morv::testing::wait_until_loaded(window->web_view());
    const std::string body = "const calls = " + std::to_string(kWarmUpCalls + kMeasuredCalls + 1) + R"js(;
        for (let i = 0; i < calls; ++i) await morvShell.core.invoke('ping');
        return calls;
    )js";
    auto ran = morv::testing::run_page_script(window->web_view(), body, std::chrono::minutes(5));
    (void)window->destroy();
    {
        std::lock_guard lock(morv::testing::shell_record().mutex);
        morv::testing::shell_record().dispatcher = nullptr;
    }
    if (!ran) {
        std::fprintf(stderr, "page script failed: %s\n", ran.message().c_str());
        return 1;
    }
    if (arrivals.size() != static_cast<std::size_t>(kWarmUpCalls + kMeasuredCalls + 1)) {
        std::fprintf(stderr, "the dispatcher saw %zu calls\n", arrivals.size());
        return 1;
    }

    std::vector<double> round_trips;
    for (std::size_t i = kWarmUpCalls + 1; i < arrivals.size(); ++i) {
        round_trips.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
    }
    std::sort(round_trips.begin(), round_trips.end());
    const auto percentile = [&](std::size_t percent) { return round_trips[(round_trips.size() - 1) * percent / 100]; };
    const double median = percentile(50);
    std::printf("ipc_round_trip: %d calls, per call: median %.1f us, p90 %.1f us, min %.1f us, max %.1f us; "
                "goal under %.0f us: %s\n",
                kMeasuredCalls, median, percentile(90), round_trips.front(), round_trips.back(), kGoalMicroseconds,
                median < kGoalMicroseconds ? "met" : "missed");
    return 0;
}

}  // namespace

int main() { return run(); }
