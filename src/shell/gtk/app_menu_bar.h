// The application menu as the menu bar of one window, with its accelerators.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "shell/menu.h"

namespace morv {

struct MenuBarActions {
    std::function<void(const std::string& item_id)> on_item;
    std::function<void()> on_quit;
    WebKitWebView* edited_view = nullptr;  // the target of cut, copy, paste and select all
};

// Fails for an accelerator that the toolkit cannot take.
Status check_app_menu(const AppMenu& menu);

// A menu bar for a menu that passed the check; its accelerators go into `accelerators`.
GtkWidget* build_menu_bar(const AppMenu& menu, GtkAccelGroup* accelerators, MenuBarActions actions);

}  // namespace morv
