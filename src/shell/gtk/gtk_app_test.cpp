#include "shell/gtk/gtk_app.h"

#include <fstream>
#include <thread>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

using GtkAppTest = ShellTest;

TEST_F(GtkAppTest, TheDataFolderIsNamedAfterTheIdentifierAndNotMadeByTheShell) {
    const auto folder = test_app()->data_folder();
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(*folder, std::filesystem::path(g_get_user_data_dir()) / "com.morv.shelltest");
    open_window(local_window("control"));
    EXPECT_FALSE(std::filesystem::exists(*folder));
}

TEST_F(GtkAppTest, AWindowBuiltOnAnotherThreadTakesThatThreadsRequestsInOrder) {
    auto app = test_app();
    std::atomic<bool> done{false};
    std::optional<Result<WindowRef>> built;
    std::optional<Result<std::vector<Cookie>>> cookies;
    std::thread worker([&] {
        auto settings = local_window("cabinet");
        settings.private_browsing_data = true;
        settings.visible = false;
        built = app->build_window(std::move(settings));
        if (built->ok()) {
            (void)(**built)->set_cookie(Cookie{"session", "one", "localhost", "/", true, true});
            (void)(**built)->navigate("morvapp://localhost/index.html#later");
            (void)(**built)->show();
            cookies = (**built)->cookies_for("https://localhost:18443/");
        }
        done = true;
    });
    ASSERT_TRUE(iterate_until([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(built->ok()) << built->message();
    auto window = std::dynamic_pointer_cast<GtkWebWindow>(**built);
    opened_.push_back(window);
    EXPECT_EQ(app->window("cabinet"), **built);
    ASSERT_TRUE(cookies->ok());
    ASSERT_EQ((*cookies)->size(), 1u);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->gtk_window())));
    EXPECT_TRUE(iterate_until([&] { return window->page_uri() == "morvapp://localhost/index.html#later"; }));
}

TEST_F(GtkAppTest, ThePlugInsOfTheBuilderAreThere) {
    auto app = test_app();
    EXPECT_FALSE(app->updater().current_target().has_value());
    EXPECT_TRUE(app->notifications().show("MORV", "Проверка уведомлений").ok());
}

TEST_F(GtkAppTest, ATrayItemChoiceReachesTheMenuEventHandlers) {
    TraySettings tray;
    tray.id = "test-tray";
    tray.icon = RgbaImage{1, 1, {0, 0, 0, 255}};
    tray.tooltip = "MORV";
    tray.menu.entries = {MenuItem{"open-morv", "Открыть MORV", ""}};
    auto app = test_app();
    ASSERT_TRUE(app->build_tray(tray).ok());
    EXPECT_FALSE(app->has_tray("test-tray")) << "no tray host yet";

    // The watcher comes after the tray, as GtkTrayTest explains.
    TemporaryFolder folder;
    const auto report = folder.path() / "watcher.json";
    BackgroundProcess watcher({MORV_SNI_WATCHER, report.string()}, "ready");
    ASSERT_TRUE(watcher.ready());

    nlohmann::json item;
    ASSERT_TRUE(iterate_until([&] {
        auto seen = nlohmann::json::parse(std::ifstream(report), nullptr, false);
        if (seen.is_discarded()) return false;
        for (const auto& registered : seen["items"]) {
            if (registered.value("id", "") == "test-tray" && registered.value("menu", nlohmann::json()).is_array()) {
                item = registered;
            }
        }
        return !item.is_null();
    }));
    EXPECT_TRUE(iterate_until([&] { return app->has_tray("test-tray"); }));
    EXPECT_FALSE(app->has_tray("test-tray "));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_dbus_connection_call(bus, item["service"].get<std::string>().c_str(), item["menu_path"].get<std::string>().c_str(),
                           "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", item["menu"].front()["id"].get<int>(), "clicked",
                                         g_variant_new_int32(0), 0u),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
    EXPECT_TRUE(iterate_until([] {
        std::lock_guard lock(shell_record().mutex);
        return !shell_record().menu_items.empty();
    }));
    std::lock_guard lock(shell_record().mutex);
    EXPECT_EQ(shell_record().menu_items, std::vector<std::string>{"open-morv"});
}

}  // namespace
}  // namespace morv::testing
