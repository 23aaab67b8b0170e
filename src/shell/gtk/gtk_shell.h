// The shell on GTK 3 and WebKitGTK: builds the application from the program's
// registrations and its context, and runs it on the main thread.
#pragma once

#include <memory>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/events.h"
#include "shell/shell_builder.h"

namespace morv {

class GtkApp;

class GtkShell {
public:
    explicit GtkShell(std::shared_ptr<GtkApp> app);

    AppRef app() const;

    // Runs the event loop on this thread for the rest of the process. When the loop
    // is ready, the setup hook runs once; a failed setup stops the process with
    // exit code 101. The process ends through an exit request, with its code.
    [[noreturn]] void run(RunEventHandler on_run_event);

private:
    std::shared_ptr<GtkApp> app_;
};

// Call on the thread that is to be the main thread. Initialises the toolkit and the
// plug-ins in the order of registration. When the single-instance plug-in finds a
// running instance of the identifier, this process hands its command line and
// working directory over to it and ends with exit code 0.
Result<std::shared_ptr<GtkShell>> build_gtk_shell(ShellBuilder builder, AppContext context);

}  // namespace morv
