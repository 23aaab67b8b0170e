#include "shell/gtk/gtk_tray.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include "common/own_file.h"

namespace morv {
namespace {

// The picture's file lives under the identifier, so the identifier must be one plain name.
bool is_plain_name(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos;
}

bool is_whole_image(const RgbaImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

// Whether a regular file holds exactly these bytes. A picture left by an earlier
// start is kept, so that the tray host finds the same file.
bool holds(const std::filesystem::path& file, std::string_view bytes) {
    return read_own_file(file, bytes.size() + 1) == bytes;
}

// Writes the picture to $XDG_RUNTIME_DIR/<id>/<id>.png, unless it is there already,
// and answers its folder. Whatever else stands at that name is replaced, not followed.
Result<std::filesystem::path> write_picture(const std::string& id, const RgbaImage& image) {
    const auto folder = std::filesystem::path(g_get_user_runtime_dir()) / id;
    const auto failure = fail("Не удалось сохранить изображение значка в трее.");
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return failure;

    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                  image.height, image.width * 4);
    g_bytes_unref(bytes);
    gchar* png = nullptr;
    gsize png_size = 0;
    const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf, &png, &png_size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    if (!encoded) return failure;

    const auto file = folder / (id + ".png");
    const std::string_view encoded_picture(png, png_size);
    const bool written = holds(file, encoded_picture) ||
                         replace_own_file(file, folder / (id + ".png.tmp"), encoded_picture, 0600);
    g_free(png);
    if (!written) return failure;
    return folder;
}

// A status-notifier item that never falls back to a GtkStatusIcon. Without a
// watcher on the bus the library would put one in the item's place through the
// class's fallback function, a path that crashes under AddressSanitizer; this
// item stays exported instead and registers again once a watcher appears.
struct MorvTrayItem {
    AppIndicator parent;
};

struct MorvTrayItemClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(MorvTrayItem, morv_tray_item, APP_INDICATOR_TYPE)

GtkStatusIcon* no_fallback(AppIndicator*) { return nullptr; }

void morv_tray_item_class_init(MorvTrayItemClass* item_class) { item_class->parent_class.fallback = &no_fallback; }

void morv_tray_item_init(MorvTrayItem*) {}

AppIndicator* new_tray_item(const std::string& id, const std::filesystem::path& picture_folder) {
    auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
    const char* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS)->value_nick;
    auto* item = g_object_new(morv_tray_item_get_type(), "id", id.c_str(), "category", category, "icon-name",
                              id.c_str(), "icon-theme-path", picture_folder.c_str(), nullptr);
    g_type_class_unref(categories);
    return APP_INDICATOR(item);
}

}  // namespace

struct GtkTrayHost::Tray {
    // What a menu item's activation needs to report itself.
    struct Binding {
        Tray* tray;
        std::string item_id;
    };

    ItemHandler on_item;
    std::vector<std::unique_ptr<Binding>> bindings;
    GtkWidget* menu = nullptr;
    AppIndicator* indicator = nullptr;

    explicit Tray(ItemHandler handler) : on_item(std::move(handler)) {
        menu = gtk_menu_new();
        g_object_ref_sink(menu);
    }

    ~Tray() {
        if (indicator) g_object_unref(indicator);
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }

    static void on_activate(GtkMenuItem*, gpointer data) {
        auto* binding = static_cast<Binding*>(data);
        if (binding->tray->on_item) binding->tray->on_item(binding->item_id);
    }

    Status add_entry(const MenuEntry& entry) {
        GtkWidget* widget = nullptr;
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            widget = gtk_menu_item_new_with_label(item->label.c_str());
            gtk_widget_set_sensitive(widget, item->enabled);
            bindings.push_back(std::make_unique<Binding>(Binding{this, item->id}));
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), bindings.back().get());
        } else if (std::holds_alternative<MenuSeparator>(entry)) {
            widget = gtk_separator_menu_item_new();
        } else {
            return fail("Стандартные пункты не поддерживаются в меню трея.");
        }
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
        return success();
    }
};

GtkTrayHost::GtkTrayHost() = default;
GtkTrayHost::~GtkTrayHost() = default;

Status GtkTrayHost::build(TraySettings settings, ItemHandler on_item) {
    if (!is_plain_name(settings.id)) return fail("Недопустимый идентификатор значка в трее.");
    if (trays_.contains(settings.id)) return fail("Значок в трее «" + settings.id + "» уже создан.");
    if (!is_whole_image(settings.icon)) return fail("Недопустимое изображение значка в трее.");

    auto tray = std::make_unique<Tray>(std::move(on_item));
    for (const auto& entry : settings.menu.entries) {
        if (auto added = tray->add_entry(entry); !added) return added;
    }
    auto folder = write_picture(settings.id, settings.icon);
    if (!folder) return folder.failure();

    if (!host_) host_.emplace();
    tray->indicator = new_tray_item(settings.id, *folder);
    app_indicator_set_icon_full(tray->indicator, settings.id.c_str(), settings.tooltip.c_str());
    app_indicator_set_title(tray->indicator, settings.tooltip.c_str());
    app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
    app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);

    trays_.emplace(settings.id, std::move(tray));
    return success();
}

bool GtkTrayHost::has(const std::string& id) const { return trays_.contains(id) && host_->registered(); }

}  // namespace morv
