/*
 * Exercises a GTK tray item from outside, the way a desktop sees it: the tray is built in this
 * process, while a separate watcher process on the session bus writes what it saw to a JSON file.
 * The fixture holds the tray host, the watcher and the report path, and its helpers fix the usual
 * order of build first, watcher second. Bus events reach this process only while the main loop
 * runs, so expected changes are awaited with iterate_until rather than read at once. The picture
 * tests need no watcher and look at the files the tray leaves in the user's runtime folder.
 */
#include "shell/gtk/gtk_tray.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::BackgroundProcess;
using testing::TemporaryFolder;
using testing::iterate_until;

// Twelve pixels of one colour, 48 bytes in RGBA order, that differ only in alpha. Odd i is opaque,
// and since the width is even each row starts at an even i: columns 0 and 2 are transparent and
// columns 1 and 3 opaque in all three rows.
RgbaImage checker_picture() {
    RgbaImage image{4, 3, {}};
    for (int i = 0; i < image.width * image.height; ++i) {
        const std::uint8_t on = i % 2 ? 0xFF : 0x00;
        image.pixels.insert(image.pixels.end(), {0x4C, 0x84, 0xEF, on});
    }
    return image;
}

// Several tests lean on this exact menu: six entries counting the separators, one disabled item,
// and "quit-morv" in last place, where the click test looks for it.
TraySettings program_like_tray() {
    TraySettings settings;
    settings.id = "morv-tray";
    settings.icon = checker_picture();
    settings.tooltip = "MORV · Desktop QA";
    settings.menu.entries = {
        MenuItem{"open-morv", "Открыть MORV", "", true},
        MenuItem{"show-control", "Вход и уведомления", "", true},
        MenuSeparator{},
        MenuItem{"sign-out", "Выйти из аккаунта", "", false},
        MenuSeparator{},
        MenuItem{"quit-morv", "Завершить MORV", "", true},
    };
    return settings;
}

// A stand-in tray host on the session bus that reports what it sees in a file.
class GtkTrayTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so GTK is initialised before a fixture creates
    // its GtkTrayHost. Without a display gtk_init_check returns FALSE and the suite fails here.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

    // Builds the tray, then brings the watcher up. An item built while a watcher is on
    // the bus may never register (see gtk_tray.h); started afterwards, the watcher
    // takes far longer to come up than the item's own bus connection.
    void build_then_watch(TraySettings settings, GtkTrayHost::ItemHandler on_item = {}) {
        // A fatal assertion leaves only this helper, not the test that called it; callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(host_.build(std::move(settings), std::move(on_item)));
        start_watcher();
    }

    // The watcher is its own tray host unless told that it has none.
    void start_watcher(bool with_host = true) {
        // A report left by an earlier watcher would still list the tray, and a later registered()
        // could take it for a registration with the new one.
        std::filesystem::remove(report_);
        std::vector<std::string> argv{MORV_SNI_WATCHER, report_};
        // Goes in after the program and before the report path, giving {watcher, "--no-host",
        // report}.
        if (!with_host) argv.insert(argv.begin() + 1, "--no-host");
        watcher_.emplace(argv, "ready");
        ASSERT_TRUE(watcher_->ready());
    }

    // Empty when the report yields no item with this identifier, so tests assert on the result
    // before they read its fields.
    std::optional<nlohmann::json> registered(const std::string& id) { return testing::watched_tray_item(report_, id); }

    // Declaration order matters: report_ is initialised from folder_. Destruction runs the other
    // way, so host_ goes first, while the selected_ list its click handler writes to, the watcher
    // and the folder still exist.
    TemporaryFolder folder_;
    std::string report_ = (folder_.path() / "watcher.json").string();
    std::optional<BackgroundProcess> watcher_;
    std::vector<std::string> selected_;
    GtkTrayHost host_;
};

TEST_F(GtkTrayTest, RegistersItemWithIdentifierTooltipPictureAndMenuInOrder) {
    ASSERT_NO_FATAL_FAILURE(build_then_watch(program_like_tray()));
    auto item = registered("morv-tray");
    ASSERT_TRUE(item) << "the tray never registered with the watcher";
    // The host learns of the registration through the main loop, so has() may turn true later than
    // the watcher's report.
    EXPECT_TRUE(iterate_until([&] { return host_.has("morv-tray"); }));
    EXPECT_FALSE(host_.has("other-tray"));
    EXPECT_EQ((*item)["title"], "MORV · Desktop QA");
    EXPECT_EQ((*item)["status"], "Active");
    const nlohmann::json expected_menu = nlohmann::json::parse(R"([
        {"type": "item", "label": "Открыть MORV", "enabled": true},
        {"type": "item", "label": "Вход и уведомления", "enabled": true},
        {"type": "separator"},
        {"type": "item", "label": "Выйти из аккаунта", "enabled": false},
        {"type": "separator"},
        {"type": "item", "label": "Завершить MORV", "enabled": true}
    ])");
    auto menu = (*item)["menu"];
    // The ids are assigned when the menu is exported and are no part of the expectation. menu is a
    // copy, so the item keeps its own.
    for (auto& entry : menu) entry.erase("id");
    EXPECT_EQ(menu, expected_menu);

    // The host finds the picture by name in the item's icon theme path.
    const auto picture_file = std::filesystem::path((*item)["icon_theme_path"].get<std::string>()) /
                              ((*item)["icon_name"].get<std::string>() + ".png");
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(picture_file.c_str(), nullptr);
    ASSERT_NE(picture, nullptr) << picture_file;
    const auto expected = checker_picture();
    // Size and alpha are asserted, not just expected, because the loop below reads width * 4 bytes
    // from each of height rows and would run out of bounds on a smaller picture.
    ASSERT_EQ(gdk_pixbuf_get_width(picture), expected.width);
    ASSERT_EQ(gdk_pixbuf_get_height(picture), expected.height);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(picture));
    const auto* pixels = gdk_pixbuf_read_pixels(picture);
    // Rows in a pixbuf may be padded, so row y starts at y * stride, while the expected bytes are
    // packed: row 1 covers bytes 16 to 31. Only the 16 picture bytes of a row are compared, never
    // the padding.
    const int stride = gdk_pixbuf_get_rowstride(picture);
    for (int y = 0; y < expected.height; ++y) {
        const std::vector<std::uint8_t> row(pixels + y * stride, pixels + y * stride + expected.width * 4);
        const std::vector<std::uint8_t> expected_row(expected.pixels.begin() + y * expected.width * 4,
                                                     expected.pixels.begin() + (y + 1) * expected.width * 4);
        EXPECT_EQ(row, expected_row) << "row " << y;
    }
    // The pixels pointer belongs to the pixbuf, so the release has to wait until the last row is
    // compared.
    g_object_unref(picture);
}

TEST_F(GtkTrayTest, ClickOnMenuEntryThroughTheBusReportsItsIdentifier) {
    ASSERT_NO_FATAL_FAILURE(
        build_then_watch(program_like_tray(), [this](const std::string& id) { selected_.push_back(id); }));
    auto item = registered("morv-tray");
    ASSERT_TRUE(item);
    // A reference into *item, which must stay alive until the menu id has been put into the call
    // below.
    const auto& quit = (*item)["menu"].back();
    ASSERT_EQ(quit["label"], "Завершить MORV");

    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // Sent without waiting for a reply, since the tray lives in this process and its handler needs
    // the main loop, which iterate_until runs next. The arguments are the menu item's id, the
    // event name, its data and a timestamp; the call takes over the floating variant.
    g_dbus_connection_call(bus, (*item)["service"].get<std::string>().c_str(),
                           (*item)["menu_path"].get<std::string>().c_str(), "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", quit["id"].get<int>(), "clicked", g_variant_new_int32(0), 0u),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    EXPECT_TRUE(iterate_until([&] { return !selected_.empty(); }));
    // Compares the whole list, so a click reported twice by now fails as well as a wrong
    // identifier.
    EXPECT_EQ(selected_, std::vector<std::string>{"quit-morv"});
    g_object_unref(bus);
}

// Whether the toolkit shows a status icon of the old system-tray kind.
bool shows_status_icon() {
    // GTK registers the type when it is first used. A result of 0 therefore means that no such
    // icon has been created in this process.
    const GType tray_icon = g_type_from_name("GtkTrayIcon");
    if (tray_icon == 0) return false;
    GList* toplevels = gtk_window_list_toplevels();
    bool found = false;
    for (GList* each = toplevels; each; each = each->next) {
        found = found || G_TYPE_CHECK_INSTANCE_TYPE(each->data, tray_icon);
    }
    // Frees the list alone; the windows in it are not owned by the caller.
    g_list_free(toplevels);
    return found;
}

// Without a watcher the library puts a status icon in the item's place after a
// short timer (about 0.1 s); the item makes none and registers again with the
// next watcher.
TEST_F(GtkTrayTest, OutlivesTheWatcherWithoutAStatusIconAndRegistersWithTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(build_then_watch(program_like_tray()));
    ASSERT_TRUE(registered("morv-tray"));

    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    bool watcher_gone = false;
    // The callback writes to a local variable, so the watch has to be removed before the test
    // returns. It is set up before the watcher is stopped and fires from the main loop once the
    // name has no owner.
    const guint watch = g_bus_watch_name_on_connection(
        bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer gone) { *static_cast<bool*>(gone) = true; }, &watcher_gone,
        nullptr);
    watcher_.reset();
    EXPECT_TRUE(iterate_until([&] { return watcher_gone; }));
    g_bus_unwatch_name(watch);
    g_object_unref(bus);
    // Runs the loop for the full second, about ten times the library's timer, and passes only if
    // no icon appears in that time.
    EXPECT_FALSE(iterate_until(&shows_status_icon, std::chrono::seconds(1)));

    start_watcher();
    auto item = registered("morv-tray");
    ASSERT_TRUE(item) << "the tray did not register with the new watcher";
    EXPECT_EQ((*item)["title"], "MORV · Desktop QA");
    EXPECT_EQ((*item)["menu"].size(), 6u);
}

// A tray host of its own on the session bus, registered with the watcher while
// it owns its name.
class StandInHost {
public:
    // The default member initialisers below have already run when the body starts, so the name is
    // complete and owned_ is false before GLib is given its address. That stored address is also
    // why the class cannot be copied.
    StandInHost() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        owner_ = g_bus_own_name_on_connection(
            bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; }, nullptr,
            &owned_, nullptr);
    }
    ~StandInHost() {
        // Gives up the name while the connection is still held; losing the name is how the watcher
        // can tell that this host has gone.
        g_bus_unown_name(owner_);
        g_object_unref(bus_);
    }
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    bool register_with_watcher() {
        // The name is granted asynchronously, so the loop runs until the callback sets owned_;
        // only then is the name announced to the watcher.
        if (!iterate_until([&] { return owned_; })) return false;
        // Blocking is possible here because the watcher answers from its own process. An error or
        // the five-second timeout gives a null reply, which is returned as false.
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "RegisterStatusNotifierHost", g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }

private:
    GDBusConnection* bus_;
    // The process id keeps the name apart from those of other hosts on the same bus, for example
    // "org.kde.StatusNotifierHost-4242" for process 4242.
    std::string name_ = "org.kde.StatusNotifierHost-" + std::to_string(getpid());
    guint owner_ = 0;
    bool owned_ = false;
};

// The tray is there for the program only while a host shows it: not before a
// watcher comes, not after it has gone, and with a watcher that has no host only
// while a host is registered with it.
TEST_F(GtkTrayTest, IsThereOnlyWhileATrayHostIsRegistered) {
    ASSERT_TRUE(host_.build(program_like_tray(), {}));
    const auto there = [&] { return host_.has("morv-tray"); };
    EXPECT_FALSE(there()) << "no watcher on the bus yet";

    ASSERT_NO_FATAL_FAILURE(start_watcher());
    EXPECT_TRUE(iterate_until(there)) << "the watcher with its host came";
    watcher_.reset();
    EXPECT_TRUE(iterate_until([&] { return !there(); })) << "the watcher went";

    ASSERT_NO_FATAL_FAILURE(start_watcher(false));
    // Registration and presence are separate: the watcher lists the item, yet has() stays false
    // until a host can show it.
    ASSERT_TRUE(registered("morv-tray")) << "the item registers with a watcher that has no host";
    EXPECT_FALSE(there());
    {
        // The inner scope ends the host's life before the last check, while watcher_ keeps
        // running.
        StandInHost host;
        ASSERT_TRUE(host.register_with_watcher());
        EXPECT_TRUE(iterate_until(there)) << "a host registered";
    }
    EXPECT_TRUE(iterate_until([&] { return !there(); })) << "the host went, the watcher stays";
}

TEST_F(GtkTrayTest, RefusesSettingsItCannotShowAndBuildsNothing) {
    struct Case {
        const char* what;
        std::function<void(TraySettings&)> change;
    };
    // Each case spoils one thing in otherwise valid settings, so that thing alone explains the
    // refusal. The shortened picture, for example, has 47 bytes where 4 x 3 pixels need 48.
    const Case cases[] = {
        {"empty identifier", [](TraySettings& s) { s.id = ""; }},
        {"identifier with a slash", [](TraySettings& s) { s.id = "morv/tray"; }},
        {"identifier of a parent folder", [](TraySettings& s) { s.id = ".."; }},
        {"picture of no size", [](TraySettings& s) { s.icon = RgbaImage{}; }},
        {"picture shorter than its size", [](TraySettings& s) { s.icon.pixels.pop_back(); }},
        {"predefined menu entry", [](TraySettings& s) { s.menu.entries.emplace_back(PredefinedItem::quit); }},
    };
    for (const auto& c : cases) {
        auto settings = program_like_tray();
        c.change(settings);
        // Copied before the settings are moved into build(), because has() needs the identifier
        // afterwards.
        const auto id = settings.id;
        auto built = host_.build(std::move(settings), {});
        ASSERT_FALSE(built) << c.what;
        EXPECT_FALSE(built.message().empty()) << c.what;
        EXPECT_FALSE(host_.has(id)) << c.what;
    }
}

TEST(GtkTrayPicture, AFileThatHoldsThePictureIsKeptAndAnyOtherReplaced) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // The picture's place follows from the identifier alone: a folder named after it, holding a
    // PNG of the same name.
    const auto file = std::filesystem::path(g_get_user_runtime_dir()) / "morv-picture-test" / "morv-picture-test.png";
    auto build = [](RgbaImage picture) {
        TraySettings settings = program_like_tray();
        settings.id = "morv-picture-test";
        settings.icon = std::move(picture);
        // Local on purpose: the host is gone when the lambda returns, so the same identifier can
        // be built again, while the picture file stays for the next build to find.
        GtkTrayHost host;
        return host.build(std::move(settings), {}).ok();
    };
    // Inode and size together show whether the file was replaced. The lambda returns a value, so
    // it can only use EXPECT; a failed stat leaves the zeroes from the initialiser.
    auto identity = [&] {
        struct stat status {};
        EXPECT_EQ(stat(file.c_str(), &status), 0);
        return std::pair{status.st_ino, status.st_size};
    };
    ASSERT_TRUE(build(checker_picture()));
    const auto first = identity();
    ASSERT_TRUE(build(checker_picture()));
    EXPECT_EQ(identity(), first);

    RgbaImage other = checker_picture();
    // Byte 3 is the alpha of the first pixel, changed from 0x00 to 0x80. The dimensions stay the
    // same, so only a comparison of content can notice it.
    other.pixels[3] = 0x80;
    ASSERT_TRUE(build(other));
    // Only the inode is compared, as two different pictures may well compress to the same size.
    EXPECT_NE(identity().first, first.first);
    GdkPixbuf* written = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(gdk_pixbuf_read_pixels(written)[3], 0x80);
    g_object_unref(written);
    std::filesystem::remove_all(file.parent_path());
}

// A link or a FIFO at the picture's name or at its temporary file's is replaced,
// not followed: the file the link leads to keeps its bytes.
TEST(GtkTrayPicture, WhatStandsAtThePicturesNameIsReplacedNotFollowed) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const auto folder = std::filesystem::path(g_get_user_runtime_dir()) / "morv-picture-test";
    const auto picture = folder / "morv-picture-test.png";
    const auto outside = std::filesystem::path(g_get_user_runtime_dir()) / "outside";
    const std::string outside_bytes = "not a picture\n";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // link points to them.
    std::ofstream(outside, std::ios::binary) << outside_bytes;
    struct Case {
        const char* what;
        std::filesystem::path at;
        bool link;
    };
    const Case cases[] = {
        {"link at the picture", picture, true},
        {"FIFO at the picture", picture, false},
        {"link at the temporary file", folder / "morv-picture-test.png.tmp", true},
        {"FIFO at the temporary file", folder / "morv-picture-test.png.tmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder. remove_all deletes a symbolic link itself, not
        // its target, so the outside file survives the cleanup.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.link) {
            std::filesystem::create_symlink(outside, c.at);
        } else {
            // Opening a FIFO for writing normally blocks until a reader appears, so a build that
            // opened it in place would hang here instead of failing.
            ASSERT_EQ(mkfifo(c.at.c_str(), 0600), 0);
        }
        TraySettings settings = program_like_tray();
        settings.id = "morv-picture-test";
        settings.icon = checker_picture();
        GtkTrayHost host;
        ASSERT_TRUE(host.build(std::move(settings), {}));
        // symlink_status looks at the name itself. A plain is_regular_file(picture) would follow a
        // leftover link to the outside file and still be true.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(picture)));
        GdkPixbuf* written = gdk_pixbuf_new_from_file(picture.c_str(), nullptr);
        // Not fatal, so the check of the outside file below still runs when the picture cannot be
        // read.
        EXPECT_NE(written, nullptr);
        if (written) g_object_unref(written);
        std::ifstream kept(outside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), outside_bytes);
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(outside);
}

TEST_F(GtkTrayTest, SecondTrayWithTheSameIdentifierIsRefused) {
    ASSERT_NO_FATAL_FAILURE(build_then_watch(program_like_tray()));
    auto second = host_.build(program_like_tray(), {});
    ASSERT_FALSE(second);
    // The message names the identifier in conflict, and the check below shows that the refusal
    // leaves the first tray in place.
    EXPECT_EQ(second.message(), "Значок в трее «morv-tray» уже создан.");
    EXPECT_TRUE(iterate_until([&] { return host_.has("morv-tray"); }));
}

}  // namespace
}  // namespace morv
