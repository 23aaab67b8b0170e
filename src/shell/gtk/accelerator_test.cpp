#include "shell/gtk/accelerator.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(ToGtkAccelerator, WritesModifiersAndKeyInTheToolkitSyntax) {
    struct Case {
        std::string_view notation;
        std::string_view gtk;
    };
    const Case cases[] = {
        {"CmdOrCtrl+L", "<Control>l"},
        {"CmdOrCtrl+Shift+L", "<Control><Shift>l"},
        {"Ctrl+Alt+q", "<Control><Alt>q"},
        {"Super+F5", "<Super>F5"},
        {"Shift+Delete", "<Shift>Delete"},
        {"F1", "F1"},
        {"CmdOrCtrl+1", "<Control>1"},
    };
    for (const auto& c : cases) {
        const auto converted = to_gtk_accelerator(c.notation);
        ASSERT_TRUE(converted.ok()) << c.notation;
        EXPECT_EQ(*converted, c.gtk) << c.notation;
    }
}

TEST(ToGtkAccelerator, RefusesUnknownModifiersAndMissingKeys) {
    for (std::string_view notation : {"", "CmdOrCtrl+", "Shift", "CmdOrCtrl+Shift", "Hyper+L", "cmdorctrl+L",
                                      "CmdOrCtrl++L"}) {
        const auto converted = to_gtk_accelerator(notation);
        ASSERT_FALSE(converted.ok()) << notation;
        EXPECT_EQ(converted.message(), "Недопустимое сочетание клавиш «" + std::string(notation) + "».");
    }
}

}  // namespace
}  // namespace morv
