/*
 * Runs the notification setting through load and switch on real files in a temporary folder, then
 * checks the status snapshot and its JSON. File and fields are checked against each other: a
 * successful switch must change both, and a failed one must leave the fields as they were. Fields
 * are read through short-lived guards from lock(), because switches and snapshots follow on the
 * same state. The error cases put a file, folder, link or FIFO where the code needs something
 * else.
 */
#include "desktop/notification_state.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/manual_clock.h"
#include "desktop/desktop_test_support.h"
#include "desktop/tray.h"

namespace morv {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;

// The names come in directory order, which is unspecified, so an exact comparison suits only a
// folder expected to hold at most one entry.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class NotificationSettingsTest : public ::testing::Test {
protected:
    std::filesystem::path settings_path() const { return folder.path() / "notifications"; }

    struct Seen {
        bool enabled;
        std::string message;
    };
    // Copies the fields out, so the guard ends with the call and the test can go on to switch the
    // same state.
    static Seen seen(NotificationState& state) {
        auto fields = state.lock();
        return {fields->enabled, fields->message};
    }

    TestFolder folder;
    ManualClock clock;
};

TEST_F(NotificationSettingsTest, OnlyTheExactEnabledTextReadsAsOn) {
    struct Case {
        const char* name;
        std::string contents;
        bool enabled;
    };
    // The whole content has to match: "enabled\r\n" differs by one byte and reads as off. The
    // byte-order mark literal is split after \xBF because a hex escape takes in every hex digit
    // that follows, and the "e" of "enabled" is one.
    const std::vector<Case> cases = {
        {"enabled with line feed", "enabled\n", true},
        {"enabled without line feed", "enabled", false},
        {"enabled with carriage return", "enabled\r\n", false},
        {"capitals", "ENABLED\n", false},
        {"empty", "", false},
        {"disabled", "disabled\n", false},
        {"enabled twice", "enabled\nenabled\n", false},
        {"byte-order mark", "\xEF\xBB\xBF" "enabled\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(settings_path(), c.contents);
        auto state = load_notification_settings(settings_path(), clock);
        EXPECT_EQ(seen(*state).enabled, c.enabled);
    }
}

TEST_F(NotificationSettingsTest, MissingOrUnreadableFileReadsAsOff) {
    EXPECT_FALSE(seen(*load_notification_settings(settings_path(), clock)).enabled);
    // Now the name exists but is a folder, so there is an entry to find and still no text to read.
    std::filesystem::create_directory(settings_path());
    EXPECT_FALSE(seen(*load_notification_settings(settings_path(), clock)).enabled);
}

// Neither a link nor a FIFO at the setting's name is read through: the setting is
// off, and the FIFO, which no one writes, does not hold the start up.
TEST_F(NotificationSettingsTest, OnlyARegularFileIsReadAndReadingNeverWaits) {
    // The target holds the text for on, so following the link would give true; off can only come
    // from not reading through it.
    write_file(folder.path() / "outside", "enabled\n");
    std::filesystem::create_symlink(folder.path() / "outside", settings_path());
    EXPECT_FALSE(seen(*load_notification_settings(settings_path(), clock)).enabled);
    // Removes the link itself, not its target, and frees the name for the FIFO.
    std::filesystem::remove(settings_path());
    ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0);
    EXPECT_FALSE(seen(*load_notification_settings(settings_path(), clock)).enabled);
}

// Whatever stands at the temporary file's name is removed, not written through.
TEST_F(NotificationSettingsTest, TheTemporaryFileIsCreatedAnew) {
    // Has to be the very name the switch uses; with another one the link and the FIFO would never
    // be in its way and the test would prove nothing.
    const auto temporary = folder.path() / "notifications.tmp";
    write_file(folder.path() / "outside", "outside\n");
    // Kept as functions because each switch clears the temporary name, so the next obstacle can
    // only be made once the loop reaches it.
    const std::vector<std::pair<const char*, std::function<void()>>> odd = {
        {"link", [&] { std::filesystem::create_symlink(folder.path() / "outside", temporary); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0); }},
    };
    auto state = load_notification_settings(settings_path(), clock);
    for (const auto& [what, make] : odd) {
        SCOPED_TRACE(what);
        // An ASSERT inside the lambda returns from the lambda alone; this wrapper is what stops
        // the test.
        ASSERT_NO_FATAL_FAILURE(make());
        ASSERT_TRUE(set_notifications_enabled(*state, true));
        // symlink_status does not follow links, so a link renamed into place would show up here
        // although its target is a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings_path())));
        EXPECT_EQ(read_file(settings_path()), "enabled\n");
        EXPECT_EQ(read_file(folder.path() / "outside"), "outside\n");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    }
}

TEST_F(NotificationSettingsTest, NewStateStartsAfresh) {
    write_file(settings_path(), "enabled\n");
    auto state = load_notification_settings(settings_path(), clock);
    EXPECT_EQ(state->settings_path(), settings_path());
    auto fields = state->lock();
    EXPECT_TRUE(fields->recent.empty());
    EXPECT_EQ(fields->submitted, 0u);
    EXPECT_EQ(fields->message, "Доставка зависит от настроек уведомлений и фокусирования ОС.");
}

TEST_F(NotificationSettingsTest, SwitchWritesTheWholeFileAndLeavesNoTemporaryFile) {
    struct Case {
        bool enabled;
        std::string contents;
        std::string message;
    };
    // Going back to on replaces nine bytes with eight. Written over the old file in place,
    // "enabled\n" would leave the last byte of "disabled\n" behind and read "enabled\n\n".
    const std::vector<Case> cases = {
        {true, "enabled\n", "Уведомления включены. Разрешите их для MORV PoC в настройках ОС."},
        {false, "disabled\n", "Уведомления выключены."},
        {true, "enabled\n", "Уведомления включены. Разрешите их для MORV PoC в настройках ОС."},
    };
    // None of the parent folders exists yet: loading has to cope with that, and the first switch
    // has to create them.
    const auto nested = folder.path() / "roaming" / "com.morv.desktop" / "notifications";
    auto state = load_notification_settings(nested, clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        ASSERT_TRUE(set_notifications_enabled(*state, c.enabled));
        EXPECT_EQ(read_file(nested), c.contents);
        EXPECT_EQ(std::filesystem::file_size(nested), c.enabled ? 8u : 9u);
        EXPECT_EQ(folder_entries(nested.parent_path()), std::vector<std::string>{"notifications"});
        EXPECT_EQ(seen(*state).enabled, c.enabled);
        EXPECT_EQ(seen(*state).message, c.message);
        // A second state loaded from the same file shows that the written text reads back as the
        // value just set.
        EXPECT_EQ(seen(*load_notification_settings(nested, clock)).enabled, c.enabled);
    }
}

TEST_F(NotificationSettingsTest, SwitchingToTheCurrentValueRewritesAndResetsTheMessage) {
    write_file(settings_path(), "enabled\n");
    auto state = load_notification_settings(settings_path(), clock);
    // The guard is a temporary that ends with this statement, so the lock is free again for the
    // switch below.
    state->lock()->message = "Уведомление передано ОС. Показ баннера не подтверждён.";
    // Memory still says on while the file differs. A switch that skipped the write because the
    // value is unchanged would leave this text in place.
    write_file(settings_path(), "changed behind the program's back");

    ASSERT_TRUE(set_notifications_enabled(*state, true));
    EXPECT_EQ(read_file(settings_path()), "enabled\n");
    EXPECT_EQ(seen(*state).message, "Уведомления включены. Разрешите их для MORV PoC в настройках ОС.");
}

TEST_F(NotificationSettingsTest, FolderThatCannotBeCreatedKeepsSettingAndMessage) {
    write_file(folder.path() / "plain-file", "x");
    const std::vector<std::filesystem::path> paths = {
        folder.path() / "plain-file" / "data" / "notifications",  // a parent is a file
        "notifications",                                          // no folder at all
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        auto state = load_notification_settings(path, clock);
        Status switched = set_notifications_enabled(*state, true);
        ASSERT_FALSE(switched);
        EXPECT_EQ(switched.message(), "Настройки недоступны.");
        EXPECT_FALSE(seen(*state).enabled);
        EXPECT_EQ(seen(*state).message, "Доставка зависит от настроек уведомлений и фокусирования ОС.");
    }
    // The second path has no folder part, so a temporary file made for it would land in the
    // working directory.
    EXPECT_FALSE(std::filesystem::exists("notifications.tmp"));
}

TEST_F(NotificationSettingsTest, UnwritableTemporaryFileKeepsTheOldFile) {
    write_file(settings_path(), "enabled\n");
    // Unlike a link or a FIFO, a folder at this name makes the switch fail. That happens before
    // the rename, so the old file keeps its text.
    std::filesystem::create_directory(folder.path() / "notifications.tmp");
    auto state = load_notification_settings(settings_path(), clock);

    Status switched = set_notifications_enabled(*state, false);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.message(), "Не удалось сохранить настройку.");
    EXPECT_EQ(read_file(settings_path()), "enabled\n");
    EXPECT_TRUE(seen(*state).enabled);
}

TEST_F(NotificationSettingsTest, FailedRenameKeepsTheOldEntryAndTheTemporaryFile) {
    // A settings path that is a folder with contents cannot be replaced by a file.
    std::filesystem::create_directory(settings_path());
    write_file(settings_path() / "kept", "old");
    auto state = load_notification_settings(settings_path(), clock);

    Status switched = set_notifications_enabled(*state, true);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.message(), "Не удалось сохранить настройку.");
    EXPECT_EQ(read_file(settings_path() / "kept"), "old");
    // The complete new text is here, which places the failure at the rename and not at the write.
    EXPECT_EQ(read_file(folder.path() / "notifications.tmp"), "enabled\n");
    // The state loaded as off, because a folder does not read as on. Fields updated ahead of the
    // rename would now say true.
    EXPECT_FALSE(seen(*state).enabled);
    EXPECT_EQ(seen(*state).message, "Доставка зависит от настроек уведомлений и фокусирования ОС.");

    // The next switch overwrites the temporary file left behind.
    std::filesystem::remove_all(settings_path());
    // Asks for off this time, so that the leftover "enabled\n" moved into place unchanged would be
    // noticed.
    ASSERT_TRUE(set_notifications_enabled(*state, false));
    EXPECT_EQ(read_file(settings_path()), "disabled\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "notifications.tmp"));
}

class DesktopStatusTest : public testing::DesktopAppTest {};

TEST_F(DesktopStatusTest, SnapshotCopiesTheStateAndLooksTheTrayUpAfresh) {
    {
        // The inner block ends this guard before the snapshot, which takes the same lock itself.
        auto fields = state->lock();
        fields->submitted = 5;
        fields->message = "Уведомление передано ОС. Показ баннера не подтверждён.";
    }
    DesktopStatus before = desktop_status_snapshot(*state, app);
    EXPECT_FALSE(before.enabled);
    EXPECT_EQ(before.submitted, 5u);
    EXPECT_EQ(before.message, "Уведомление передано ОС. Показ баннера не подтверждён.");
    EXPECT_FALSE(before.tray);

    TraySettings other = tray_settings();
    other.id = "other-tray";
    ASSERT_TRUE(app.build_tray(other));
    // Some tray exists now, but the lookup goes by identifier, so "other-tray" does not count.
    EXPECT_FALSE(desktop_status_snapshot(*state, app).tray);
    ASSERT_TRUE(app.build_tray(tray_settings()));
    ASSERT_TRUE(set_notifications_enabled(*state, true));
    DesktopStatus after = desktop_status_snapshot(*state, app);
    EXPECT_TRUE(after.tray);
    EXPECT_TRUE(after.enabled);
    // The switch replaces the setting and the message but leaves the counter at 5.
    EXPECT_EQ(after.submitted, 5u);
    EXPECT_EQ(after.message, "Уведомления включены. Разрешите их для MORV PoC в настройках ОС.");
}

TEST_F(DesktopStatusTest, LooksTheTrayUpBeforeItTakesTheLock) {
    // A lookup that ends in an error while the lock is held leaves the lock broken.
    app.set_on_query([](const std::string& query) {
        // Queries reach the hook as text, the name followed by a space and its argument; the
        // others pass untouched.
        if (query.starts_with("has_tray ")) throw std::runtime_error("the tray lookup failed");
    });
    EXPECT_THROW((void)desktop_status_snapshot(*state, app), std::runtime_error);
    app.set_on_query({});
    EXPECT_NO_THROW((void)state->lock());
}

TEST_F(DesktopStatusTest, FailedSwitchLeavesTheReportedSettingAndMessage) {
    // A plain file at the name of the settings folder makes creating that folder fail.
    testing::write_file(folder.path() / "data", "a file where the folder should be");
    ASSERT_FALSE(set_notifications_enabled(*state, true));
    DesktopStatus status = desktop_status_snapshot(*state, app);
    EXPECT_FALSE(status.enabled);
    EXPECT_EQ(status.message, "Доставка зависит от настроек уведомлений и фокусирования ОС.");
}

TEST(DesktopStatusJson, KeysInDeclarationOrder) {
    const DesktopStatus status{.enabled = true, .submitted = 3, .message = "Трей \"ок\"", .tray = false};
    // A plain nlohmann::json object sorts its keys and would put "message" before "submitted", so
    // this text also pins the use of an ordered object.
    EXPECT_EQ(desktop_status_json(status).dump(),
              R"({"enabled":true,"submitted":3,"message":"Трей \"ок\"","tray":false})");
}

}  // namespace
}  // namespace morv
