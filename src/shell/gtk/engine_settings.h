// The web engine's settings that the program gives its contexts and the web views
// of its own local pages. A library of their own, on the toolkit and the engine
// alone, so that the start-up benchmark's bare window runs the engine exactly as
// the program does. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace morv {

// Memory-pressure settings for a new web context: each web process measures its
// own memory every two minutes and is ended past 2 GiB. Free with
// webkit_memory_pressure_settings_free.
WebKitMemoryPressureSettings* new_memory_pressure_settings();

// Sets what a web view that shows one of the program's own local pages needs:
// drawn without compositing, and its timers kept while the window is hidden.
void apply_local_page_settings(WebKitSettings* settings);

}  // namespace morv
