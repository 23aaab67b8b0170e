#include "shell/gtk/engine_settings.h"

#include <string_view>

namespace morv {
namespace {

// How often each web process measures its own memory use against the engine's
// limits; the engine's default is every 30 s. Each measurement reads the process's
// whole memory map, some 15 ms of CPU: at 30 s, a fifth of what the program uses
// while it waits hidden in the tray, which it may do for hours.
constexpr double kMemoryCheckIntervalSeconds = 120;

// The memory a web process may use before the engine ends it, which its window
// takes for a lost page. The heaviest pages of a cabinet (tables and charts of a
// trading account) stay below a few hundred megabytes, and the program's own pages
// below a hundred; a page that needs 2 GiB is broken or hostile. The engine's
// clean-ups begin at its default fractions of the limit, a third and a half.
constexpr unsigned kWebProcessMemoryLimitMiB = 2048;
constexpr double kKillAtFractionOfLimit = 1.0;

// The engine moves the timers of a page that is not shown onto a coarse grid: a
// one-second timer then fires every two seconds.
constexpr std::string_view kHiddenPageTimerThrottling = "HiddenPageDOMTimerThrottling";

void disable_feature(WebKitSettings* settings, std::string_view identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
        WebKitFeature* feature = webkit_feature_list_get(features, index);
        if (webkit_feature_get_identifier(feature) == identifier) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

}  // namespace

WebKitMemoryPressureSettings* new_memory_pressure_settings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(settings, kMemoryCheckIntervalSeconds);
    webkit_memory_pressure_settings_set_memory_limit(settings, kWebProcessMemoryLimitMiB);
    webkit_memory_pressure_settings_set_kill_threshold(settings, kKillAtFractionOfLimit);
    return settings;
}

void apply_local_page_settings(WebKitSettings* settings) {
    // The local pages are the program's own plain documents: drawn without the
    // engine's compositing they start sooner, take less memory and repaint for
    // little, most of all where the compositor runs on a software renderer.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The control page polls the program's status once a second for as long as its
    // window exists, hidden to the tray too.
    disable_feature(settings, kHiddenPageTimerThrottling);
}

}  // namespace morv
