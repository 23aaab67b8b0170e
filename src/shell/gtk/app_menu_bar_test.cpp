#include "shell/gtk/app_menu_bar.h"

#include <filesystem>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

AppMenu program_menu() {
    return AppMenu{{
        Submenu{"MORV",
                {MenuItem{"show-control", "Вход и уведомления", "CmdOrCtrl+L"},
                 MenuItem{"sign-out", "Выйти из аккаунта", "CmdOrCtrl+Shift+L"}, MenuSeparator{},
                 PredefinedItem::quit}},
        Submenu{"Edit",
                {PredefinedItem::cut, PredefinedItem::copy, PredefinedItem::paste, PredefinedItem::select_all}},
    }};
}

GtkWidget* menu_bar_of(GtkWebWindow& window) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window.gtk_window()));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* bar = nullptr;
    for (GList* child = children; child; child = child->next) {
        if (GTK_IS_MENU_BAR(child->data)) bar = GTK_WIDGET(child->data);
    }
    g_list_free(children);
    return bar;
}

std::string label_of(GtkWidget* item) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "---";
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    return label ? label : "";
}

// Each submenu as its title followed by its entries' labels.
std::vector<std::vector<std::string>> layout_of(GtkWidget* bar) {
    std::vector<std::vector<std::string>> layout;
    GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* title = titles; title; title = title->next) {
        std::vector<std::string> column{label_of(GTK_WIDGET(title->data))};
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title->data));
        GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
        for (GList* item = items; item; item = item->next) column.push_back(label_of(GTK_WIDGET(item->data)));
        g_list_free(items);
        layout.push_back(column);
    }
    g_list_free(titles);
    return layout;
}

std::vector<std::string> menu_items_seen() {
    std::lock_guard lock(shell_record().mutex);
    return shell_record().menu_items;
}

class AppMenuTest : public ShellTest {
protected:
    void SetUp() override { ASSERT_TRUE(test_app()->set_app_menu(program_menu()).ok()); }
    void TearDown() override {
        ShellTest::TearDown();
        ASSERT_TRUE(test_app()->set_app_menu(AppMenu{}).ok());
    }
};

TEST_F(AppMenuTest, EveryWindowShowsTheMenuBarWithTheToolkitsPredefinedItems) {
    auto window = open_window(local_window("menu"));
    GtkWidget* bar = menu_bar_of(*window);
    ASSERT_NE(bar, nullptr);
    auto stock = [](const char* label) { return std::string(g_dpgettext2("gtk30", "Stock label", label)); };
    EXPECT_EQ(layout_of(bar), (std::vector<std::vector<std::string>>{
                                  {"MORV", "Вход и уведомления", "Выйти из аккаунта", "---", stock("_Quit")},
                                  {"Edit", stock("Cu_t"), stock("_Copy"), stock("_Paste"), stock("Select _All")},
                              }));
}

TEST_F(AppMenuTest, AcceleratorsReachTheMenuEventHandlers) {
    auto window = open_window(local_window("accelerated"));
    GObject* target = G_OBJECT(window->gtk_window());
    EXPECT_TRUE(gtk_accel_groups_activate(target, GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_TRUE(gtk_accel_groups_activate(target, GDK_KEY_l, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_FALSE(gtk_accel_groups_activate(target, GDK_KEY_l, GDK_MOD1_MASK));
    EXPECT_EQ(menu_items_seen(), (std::vector<std::string>{"show-control", "sign-out"}));
}

TEST_F(AppMenuTest, SelectAllActsOnTheWindowsWebView) {
    auto window = open_window(local_window("editing"));
    ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(window->gtk_window()), GDK_KEY_a, GDK_CONTROL_MASK));
    ASSERT_TRUE(iterate_until([&] {
        auto selected = run_page_script(window->web_view(), "return window.getSelection().toString();");
        return selected.ok() && selected->get<std::string>().find("MORV") != std::string::npos;
    }));
    EXPECT_TRUE(menu_items_seen().empty());
}

TEST_F(AppMenuTest, AWindowBuiltBeforeTheMenuGetsItAndKeepsItsInnerSize) {
    ASSERT_TRUE(test_app()->set_app_menu(AppMenu{}).ok());
    auto window = open_window(local_window("earlier"));
    GtkWidget* view = GTK_WIDGET(window->web_view());
    ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_allocated_height(view) == 480; }));
    ASSERT_TRUE(test_app()->set_app_menu(program_menu()).ok());
    ASSERT_NE(menu_bar_of(*window), nullptr);
    EXPECT_TRUE(iterate_until([&] {
        return gtk_widget_get_allocated_height(view) == 480 && gtk_widget_get_mapped(menu_bar_of(*window));
    }));
}

TEST_F(AppMenuTest, AMenuWithAnUnknownAcceleratorIsRefused) {
    auto window = open_window(local_window("refused-menu"));
    AppMenu broken{{Submenu{"MORV", {MenuItem{"x", "X", "Hyper+X"}}}}};
    const auto set = test_app()->set_app_menu(broken);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.message(), "Недопустимое сочетание клавиш «Hyper+X».");
    EXPECT_EQ(layout_of(menu_bar_of(*window)).size(), 2u);
}

// The picture of the screen goes into the build folder for a look by eye; the test
// checks the page's colour under the web view and another one under the menu bar.
TEST_F(AppMenuTest, AScreenshotShowsTheWindowWithItsPageAndMenuBar) {
    auto window = open_window(local_window("pictured"));
    GtkWidget* bar = menu_bar_of(*window);
    GtkWidget* view = GTK_WIDGET(window->web_view());
    ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_allocated_height(view) == 480; }));
    gtk_window_present(window->gtk_window());
    ASSERT_TRUE(run_page_script(window->web_view(),
                                "await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));")
                    .ok());
    iterate_until([] { return false; }, std::chrono::milliseconds(500));
    std::filesystem::create_directories(MORV_TEST_ARTIFACTS_DIR);
    const std::string picture = std::string(MORV_TEST_ARTIFACTS_DIR) + "/shell_window.png";
    ASSERT_EQ(run_command({"import", "-window", "root", picture}).exit_status, 0);

    GError* error = nullptr;
    GdkPixbuf* screen = gdk_pixbuf_new_from_file(picture.c_str(), &error);
    ASSERT_NE(screen, nullptr) << (error ? error->message : "");
    auto pixel_at = [&](GtkWidget* widget) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window->gtk_window())), &x, &y);
        GtkAllocation area;
        gtk_widget_get_allocation(widget, &area);
        x += area.x + area.width / 2;
        y += area.y + area.height / 2;
        const guchar* row = gdk_pixbuf_get_pixels(screen) + y * gdk_pixbuf_get_rowstride(screen);
        const guchar* pixel = row + x * gdk_pixbuf_get_n_channels(screen);
        return std::vector<int>{pixel[0], pixel[1], pixel[2]};
    };
    EXPECT_EQ(pixel_at(view), (std::vector<int>{30, 144, 255}));
    EXPECT_NE(pixel_at(bar), (std::vector<int>{30, 144, 255}));
    g_object_unref(screen);
}

}  // namespace
}  // namespace morv::testing
