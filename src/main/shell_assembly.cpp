#include "main/shell_assembly.h"

#include "main/dispatcher.h"
#include "main/setup.h"

namespace morv {

ShellBuilder assemble_shell() {
    ShellBuilder builder;
    builder.plugin(PluginKind::notification)
        .plugin(PluginKind::updater)
        .single_instance(SecondInstanceHandler{})
        .invoke_handler(&dispatch_command)
        .setup_hook(&setup_application);
    return builder;
}

}  // namespace morv
