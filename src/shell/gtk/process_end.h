// How the process ends: with an exit code once the shell has cleaned up, or with
// code 101 when an error escapes a handler on the main thread.
#pragma once

#include <exception>
#include <string_view>

namespace morv {

// Flushes the standard streams and ends the process at once, so that no static
// destructor runs while the web engine's threads are still at work.
[[noreturn]] void end_process(int code);

// Writes the line to standard error and ends the process with code 101.
[[noreturn]] void stop_process(std::string_view line);

// Stops the process for an exception that escaped a handler of the main loop.
[[noreturn]] void stop_for_escaped_error(const char* what);

// Runs a handler called from the main loop. An exception escaping it, above all an
// unrecoverable error, must not unwind through the toolkit's C frames: it stops
// the process.
template <class Handler>
decltype(auto) run_guarded(Handler&& handler) {
    try {
        return handler();
    } catch (const std::exception& error) {
        stop_for_escaped_error(error.what());
    } catch (...) {
        stop_for_escaped_error("unknown exception");
    }
}

}  // namespace morv
