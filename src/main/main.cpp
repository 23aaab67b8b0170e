// The process entry: assembles the shell, has the application context built on a
// start-up thread with a large stack, builds the shell from it and hands the main
// thread to its event loop.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "auth/wiping_allocator.h"
#include "context/generated_context.h"
#include "main/event_handlers.h"
#include "main/shell_assembly.h"
#include "main/startup_thread.h"
#include "shell/gtk/gtk_shell.h"

namespace {

constexpr int kStartFailedExitCode = 101;

[[noreturn]] void stop_start_up(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(kStartFailedExitCode);
}

morv::AppContext create_context_on_startup_thread(morv::AssetTable assets) {
    std::optional<morv::AppContext> context;
    auto ended = morv::run_startup_thread(morv::kContextThreadName, morv::kContextThreadStack, [&] {
        context = morv::create_generated_context(std::move(assets));
    });
    if (!ended) stop_start_up("unable to create thread with 8MiB stack: " + ended.message());
    if (*ended != morv::ThreadEnd::finished) {
        stop_start_up("the generated application context failed during its creation");
    }
    return std::move(*context);
}

}  // namespace

int main() {
    // Before anything allocates through libcurl or OpenSSL. Either refuses only
    // when something in the process has allocated through it already; it then
    // works on with its own allocator, without the wipe, and so does the program.
    morv::install_wiping_allocators();
    morv::ShellBuilder builder = morv::assemble_shell();
    morv::AppContext context = create_context_on_startup_thread(morv::embedded_asset_table());
    auto shell = morv::build_gtk_shell(std::move(builder), std::move(context));
    if (!shell) stop_start_up("Unable to start MORV Desktop QA: " + shell.message());
    (*shell)->run(&morv::handle_run_event);
}
