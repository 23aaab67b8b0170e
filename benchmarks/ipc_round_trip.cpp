// Round trip of one admitted command: the page calls `core.invoke`, the shell admits
// the call and hands it to the dispatcher, which answers at once, and the page's
// promise resolves. The page times batches of sequential calls; the figure is the
// median over the batches of the time per call.
//
// Run inside a desktop session: tests/harness/session.sh ipc_round_trip_bench
#include <cstdio>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace {

using namespace morv;

constexpr int kBatches = 60;
constexpr int kCallsPerBatch = 200;

int run() {
    auto app = morv::testing::test_app();
    {
        std::lock_guard lock(morv::testing::shell_record().mutex);
        morv::testing::shell_record().dispatcher = [](CommandCall call) {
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
    const std::string body = "const batches = " + std::to_string(kBatches) + ", calls = " +
                             std::to_string(kCallsPerBatch) + R"js(;
        for (let i = 0; i < calls; ++i) await morvShell.core.invoke('ping');
        const perCall = [];
        for (let b = 0; b < batches; ++b) {
            const start = performance.now();
            for (let i = 0; i < calls; ++i) await morvShell.core.invoke('ping');
            perCall.push((performance.now() - start) / calls);
        }
        perCall.sort((a, b) => a - b);
        return {median: perCall[Math.floor(batches / 2)], min: perCall[0], max: perCall[batches - 1]};
    )js";
    auto measured = morv::testing::run_page_script(window->web_view(), body, std::chrono::minutes(5));
    if (!measured) {
        std::fprintf(stderr, "page script failed: %s\n", measured.message().c_str());
        return 1;
    }
    const auto ms = [&](const char* key) { return (*measured)[key].get<double>() * 1000.0; };
    std::printf("ipc_round_trip: %d batches of %d calls, per call: median %.1f us, min %.1f us, max %.1f us\n",
                kBatches, kCallsPerBatch, ms("median"), ms("min"), ms("max"));
    (void)window->destroy();
    return 0;
}

}  // namespace

int main() { return run(); }
