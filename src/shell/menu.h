// Menus of the application menu bar and of the tray.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace morv {

struct MenuItem {
    std::string id;
    std::string label;
    std::string accelerator;  // shell notation, e.g. "CmdOrCtrl+Shift+L"; empty for none
    bool enabled = true;
};

struct MenuSeparator {};

// Items whose work the menu kit does itself; they carry no identifier the program handles.
enum class PredefinedItem { quit, cut, copy, paste, select_all };

using MenuEntry = std::variant<MenuItem, MenuSeparator, PredefinedItem>;

struct Submenu {
    std::string title;
    std::vector<MenuEntry> entries;
};

struct AppMenu {
    std::vector<Submenu> submenus;
};

struct TrayMenu {
    std::vector<MenuEntry> entries;
};

}  // namespace morv
