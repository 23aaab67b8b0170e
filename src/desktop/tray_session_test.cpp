#include "desktop/tray.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/desktop_session_support.h"
#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::BackgroundProcess;
using testing::TemporaryFolder;

// A stand-in tray host on the session bus that reports the items it sees in a file.
// It stays for the whole test process: when the host of a tray goes away, the
// indicator library falls back to a status icon of its own, which is known to crash.
struct TrayWatcher {
    TemporaryFolder folder;
    std::string report = (folder.path() / "watcher.json").string();
    BackgroundProcess process{{MORV_SNI_WATCHER, report}, "ready"};
};

TrayWatcher& tray_watcher() {
    static TrayWatcher watcher;
    return watcher;
}

std::optional<nlohmann::json> registered(const std::string& id) {
    return testing::watched_tray_item(tray_watcher().report, id);
}

TEST(TraySession, TrayRegistersWithIdentifierTooltipAndSevenEntryMenu) {
    ASSERT_TRUE(tray_watcher().process.ready());
    auto app = testing::test_app();
    testing::session_state();
    ASSERT_TRUE(create_tray(*app));
    EXPECT_TRUE(app->has_tray("morv-tray"));

    auto item = registered("morv-tray");
    ASSERT_TRUE(item) << "the tray never registered with the watcher";
    EXPECT_EQ((*item)["title"], "MORV · Desktop QA");
    EXPECT_EQ((*item)["status"], "Active");
    auto menu = (*item)["menu"];
    for (auto& entry : menu) entry.erase("id");
    EXPECT_EQ(menu, nlohmann::json::parse(R"([
        {"type": "item", "label": "Открыть MORV", "enabled": true},
        {"type": "item", "label": "Вход и уведомления", "enabled": true},
        {"type": "item", "label": "Скрыть окна", "enabled": true},
        {"type": "separator"},
        {"type": "item", "label": "Выйти из аккаунта", "enabled": true},
        {"type": "separator"},
        {"type": "item", "label": "Завершить MORV", "enabled": true}
    ])"));

    const auto lines = testing::read_lines(testing::session_log_path());
    ASSERT_FALSE(lines.empty());
    const auto last = nlohmann::json::parse(lines.back());
    EXPECT_EQ(last["event"], "tray_created");
    EXPECT_EQ(last["tray"], true);
}

}  // namespace
}  // namespace morv
