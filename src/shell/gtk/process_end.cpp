/*
 * Ends the process without running exit handlers, after flushing stdio.
 */
#include "shell/gtk/process_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace morv {

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

void stop_process(std::string_view line) {
    // A string_view need not end in a zero byte, hence the explicit length.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    end_process(101);
}

void stop_for_escaped_error(const char* what) {
    stop_process(std::string("error on the main thread: ") + what);
}

}  // namespace morv
