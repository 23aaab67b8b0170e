// Tray icons as status-notifier items. The picture is written as a PNG file to a
// private folder of the user's runtime directory and named through the item's icon
// theme path; the menu is a GtkMenu that the item exports. A built tray is there
// for the program only while the desktop has a host that shows such items.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/gtk/status_notifier_host.h"
#include "shell/tray.h"

namespace morv {

class GtkTrayHost {
public:
    using ItemHandler = std::function<void(const std::string& item_id)>;

    GtkTrayHost();
    ~GtkTrayHost();
    GtkTrayHost(const GtkTrayHost&) = delete;
    GtkTrayHost& operator=(const GtkTrayHost&) = delete;

    // Builds the tray and keeps it until the host is destroyed. A selected menu
    // item is reported to `on_item` with its identifier, on the main thread.
    // The tooltip becomes the item's title, which the hosts show on hover.
    // The hosts that show status-notifier items open the menu on a left click as on
    // a right click, whatever `menu_on_left_click` says; the item offers no click
    // action of its own. There are no template pictures here:
    // the picture is shown as given. Tray menus carry no accelerators, and
    // predefined entries are refused: the tray has nothing to carry them out on.
    // The item library has a start-up race of its own: built while a watcher is on
    // the bus, an item may see the watcher before its own bus connection is there
    // and then never register, until the watcher comes anew.
    Status build(TraySettings settings, ItemHandler on_item);
    // Whether the tray is built and a status-notifier host is registered now.
    bool has(const std::string& id) const;

private:
    struct Tray;
    std::map<std::string, std::unique_ptr<Tray>> trays_;
    std::optional<StatusNotifierHost> host_;  // followed from the first build on
};

}  // namespace morv
