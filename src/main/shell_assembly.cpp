#include "main/shell_assembly.h"

#include "main/dispatcher.h"
#include "main/event_handlers.h"
#include "main/setup.h"

namespace morv {

ShellBuilder assemble_shell() {
    ShellBuilder builder;
    builder.plugin(PluginKind::notification)
        .plugin(PluginKind::updater)
        .single_instance(&handle_second_instance)
        .command_dispatcher(&dispatch_command)
        .setup_hook(&setup_application)
        .menu_event_handler(&handle_menu_event)
        .window_event_handler(&handle_window_event);
    return builder;
}

}  // namespace morv
