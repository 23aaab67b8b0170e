#include "main/shell_assembly.h"

#include <vector>

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "main/event_handlers.h"
#include "main/setup.h"

namespace morv {
namespace {

template <class Function, class Handler>
bool holds(const Handler& handler, Function* function) {
    const auto* target = handler.template target<Function*>();
    return target != nullptr && *target == function;
}

TEST(AssembleShell, RegistersThePluginsInOrderThenTheDispatcherAndTheSetupHook) {
    const ShellBuilder builder = assemble_shell();
    EXPECT_EQ(builder.plugins,
              (std::vector<PluginKind>{PluginKind::notification, PluginKind::updater, PluginKind::single_instance}));
    EXPECT_TRUE(holds(builder.on_second_instance, &handle_second_instance));

    using Dispatcher = bool (*)(CommandCall);
    const auto* dispatcher = builder.dispatcher.target<Dispatcher>();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(*dispatcher, &dispatch_command);

    using SetupFunction = Status (*)(const AppRef&);
    const auto* setup = builder.setup.target<SetupFunction>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(*setup, &setup_application);
}

TEST(AssembleShell, RegistersExactlyOneMenuAndOneWindowEventHandler) {
    const ShellBuilder builder = assemble_shell();
    ASSERT_EQ(builder.menu_handlers.size(), 1u);
    EXPECT_TRUE(holds(builder.menu_handlers[0], &handle_menu_event));
    ASSERT_EQ(builder.window_handlers.size(), 1u);
    EXPECT_TRUE(holds(builder.window_handlers[0], &handle_window_event));
}

}  // namespace
}  // namespace morv
