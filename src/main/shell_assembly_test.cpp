#include "main/shell_assembly.h"

#include <vector>

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "main/setup.h"

namespace morv {
namespace {

TEST(AssembleShell, RegistersThePluginsInOrderThenTheDispatcherAndTheSetupHook) {
    const ShellBuilder builder = assemble_shell();
    EXPECT_EQ(builder.plugins,
              (std::vector<PluginKind>{PluginKind::notification, PluginKind::updater, PluginKind::single_instance}));

    using Dispatcher = bool (*)(CommandCall);
    const auto* dispatcher = builder.dispatcher.target<Dispatcher>();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(*dispatcher, &dispatch_command);

    using SetupFunction = Status (*)(const AppHandle&);
    const auto* setup = builder.setup.target<SetupFunction>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(*setup, &setup_application);
}

}  // namespace
}  // namespace morv
