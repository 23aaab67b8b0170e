#include "shell/gtk/app_menu_bar.h"

#include <memory>

#include "shell/gtk/accelerator.h"
#include "shell/gtk/process_end.h"

namespace morv {
namespace {

// The toolkit's own labels and accelerators of the predefined items; the labels are
// those of its stock items, in the toolkit's translation.
struct Predefined {
    PredefinedItem item;
    const char* label;
    const char* accelerator;
    const char* editing_command;  // nullptr for quit
};

constexpr Predefined kPredefined[] = {
    {PredefinedItem::quit, "_Quit", "<Control>q", nullptr},
    {PredefinedItem::cut, "Cu_t", "<Control>x", WEBKIT_EDITING_COMMAND_CUT},
    {PredefinedItem::copy, "_Copy", "<Control>c", WEBKIT_EDITING_COMMAND_COPY},
    {PredefinedItem::paste, "_Paste", "<Control>v", WEBKIT_EDITING_COMMAND_PASTE},
    {PredefinedItem::select_all, "Select _All", "<Control>a", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

const Predefined& predefined(PredefinedItem item) {
    for (const auto& entry : kPredefined) {
        if (entry.item == item) return entry;
    }
    return kPredefined[0];
}

// What one menu item does when it is activated.
using Activation = std::function<void()>;

void on_activate(GtkMenuItem*, gpointer activation) {
    run_guarded([&] { (*static_cast<Activation*>(activation))(); });
}

void connect_activation(GtkWidget* item, Activation activation) {
    g_signal_connect_data(
        item, "activate", G_CALLBACK(&on_activate), new Activation(std::move(activation)),
        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
}

void add_accelerator(GtkWidget* item, GtkAccelGroup* accelerators, const std::string& gtk_accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator.c_str(), &key, &modifiers);
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
}

struct EntryBuilder {
    GtkAccelGroup* accelerators;
    const std::shared_ptr<MenuBarActions>& actions;

    GtkWidget* operator()(const MenuItem& entry) const {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        if (!entry.accelerator.empty()) add_accelerator(item, accelerators, *to_gtk_accelerator(entry.accelerator));
        connect_activation(item, [actions = actions, id = entry.id] { actions->on_item(id); });
        return item;
    }

    GtkWidget* operator()(const MenuSeparator&) const { return gtk_separator_menu_item_new(); }

    GtkWidget* operator()(PredefinedItem kind) const {
        const auto& entry = predefined(kind);
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(g_dpgettext2("gtk30", "Stock label", entry.label));
        add_accelerator(item, accelerators, entry.accelerator);
        if (!entry.editing_command) {
            connect_activation(item, [actions = actions] { actions->on_quit(); });
        } else {
            connect_activation(item, [actions = actions, command = entry.editing_command] {
                if (actions->edited_view) webkit_web_view_execute_editing_command(actions->edited_view, command);
            });
        }
        return item;
    }
};

}  // namespace

Status check_app_menu(const AppMenu& menu) {
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            const auto* item = std::get_if<MenuItem>(&entry);
            if (!item || item->accelerator.empty()) continue;
            auto accelerator = to_gtk_accelerator(item->accelerator);
            if (!accelerator) return accelerator.failure();
            guint key = 0;
            GdkModifierType modifiers{};
            gtk_accelerator_parse(accelerator->c_str(), &key, &modifiers);
            if (key == 0) return fail("Недопустимое сочетание клавиш «" + item->accelerator + "».");
        }
    }
    return success();
}

GtkWidget* build_menu_bar(const AppMenu& menu, GtkAccelGroup* accelerators, MenuBarActions actions) {
    const auto shared_actions = std::make_shared<MenuBarActions>(std::move(actions));
    const EntryBuilder build_entry{accelerators, shared_actions};
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& submenu : menu.submenus) {
        GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
        for (const auto& entry : submenu.entries) {
            gtk_menu_shell_append(GTK_MENU_SHELL(items), std::visit(build_entry, entry));
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    return bar;
}

}  // namespace morv
