/*
 * Builds grant tables by hand and compares the collected patterns, with no capability or manifest
 * involved.
 */
#include "command_channel_labels.h"

#include <gtest/gtest.h>

namespace morv::gen {
namespace {

TEST(CommandChannelLabels, NamesTheWindowsAndWebViewsOfAllowingGrantsOnly) {
    GrantTable grants;
    grants.allowed["a"] = {CommandGrant{true, {"control"}, {}}, CommandGrant{true, {"tool-*"}, {"inspector"}}};
    grants.allowed["b"] = {CommandGrant{true, {"control"}, {}}};
    grants.denied["c"] = {CommandGrant{true, {"cabinet"}, {"cabinet-view"}}};
    // "control" is granted twice but listed once, "tool-*" stays an unexpanded pattern, and the
    // patterns of the denied command c are absent.
    EXPECT_EQ(command_channel_labels(grants), (std::vector<std::string>{"control", "inspector", "tool-*"}));
}

TEST(CommandChannelLabels, NoAllowingGrantGivesNoWindowTheChannel) {
    GrantTable grants;
    grants.denied["c"] = {CommandGrant{true, {"control"}, {}}};
    EXPECT_TRUE(command_channel_labels(grants).empty());
}

}  // namespace
}  // namespace morv::gen
