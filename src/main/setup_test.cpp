#include "main/setup.h"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/auth.h"
#include "desktop/notification_state.h"
#include "main/app_test_support.h"
#include "main/control_navigation.h"
#include "updates/update_state.h"

namespace morv::testing {
namespace {

// Each entry as one line: "item <id> <label> <accelerator> <enabled>", "separator"
// or "predefined <n>".
std::vector<std::string> describe(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const MenuEntry& entry : entries) {
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            lines.push_back("item " + item->id + " " + item->label + " " + item->accelerator + " " +
                            (item->enabled ? "enabled" : "disabled"));
        } else if (std::holds_alternative<MenuSeparator>(entry)) {
            lines.push_back("separator");
        } else {
            lines.push_back("predefined " + std::to_string(static_cast<int>(std::get<PredefinedItem>(entry))));
        }
    }
    return lines;
}

std::string predefined(PredefinedItem item) { return "predefined " + std::to_string(static_cast<int>(item)); }

template <class Handler, class Function>
bool holds(const Handler& handler, Function* function) {
    const auto* target = handler.template target<Function*>();
    return target != nullptr && *target == function;
}

using SetupTest = AppTest;

TEST_F(SetupTest, RegistersTheThreeStatesWithTheirPathsInTheDataFolder) {
    ASSERT_TRUE(setup_application(app).ok());

    const auto auth = app->states().try_get<Auth>();
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(auth->marker_path, data_dir() / "signed-out");
    EXPECT_EQ(auth_status_snapshot(*auth).phase, "signed_out");

    const auto notifications = app->states().try_get<NotificationState>();
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(notifications->settings_path(), data_dir() / "notifications");

    const auto updates = app->states().try_get<UpdateState>();
    ASSERT_NE(updates, nullptr);
    EXPECT_FALSE(update_status_snapshot(*updates).enabled);  // this context configures no channel
}

TEST_F(SetupTest, CreatesTheTrayBeforeAnyWindowAndNoFileButTheLog) {
    ASSERT_TRUE(setup_application(app).ok());

    ASSERT_EQ(app->trays().size(), 1u);
    EXPECT_EQ(app->trays()[0].id, "morv-tray");

    const std::vector<std::string> lines = read_lines(data_dir() / "qa-runtime.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first.value("event", ""), "tray_created");
    EXPECT_EQ(first.value("windows", nlohmann::json()), nlohmann::json::array());
    EXPECT_EQ(first.value("tray", nlohmann::json()), true);

    // The folder did not exist; only the log's writer made it, with its one file.
    EXPECT_EQ(data_files(), (std::set<std::string>{"qa-runtime.jsonl"}));
}

TEST_F(SetupTest, SetsTheApplicationMenu) {
    ASSERT_TRUE(setup_application(app).ok());
    const auto menu = app->app_menu();
    ASSERT_TRUE(menu.has_value());
    ASSERT_EQ(menu->submenus.size(), 2u);

    EXPECT_EQ(menu->submenus[0].title, "MORV");
    EXPECT_EQ(describe(menu->submenus[0].entries),
              (std::vector<std::string>{
                  "item show-control Вход и уведомления CmdOrCtrl+L enabled",
                  "item sign-out Выйти из аккаунта CmdOrCtrl+Shift+L enabled",
                  "separator",
                  predefined(PredefinedItem::quit),
              }));

    EXPECT_EQ(menu->submenus[1].title, "Edit");
    EXPECT_EQ(describe(menu->submenus[1].entries),
              (std::vector<std::string>{predefined(PredefinedItem::cut), predefined(PredefinedItem::copy),
                                        predefined(PredefinedItem::paste), predefined(PredefinedItem::select_all)}));
}

TEST_F(SetupTest, BuildsTheControlWindowAsTheOnlyWindow) {
    ASSERT_TRUE(setup_application(app).ok());
    const std::vector<WindowSettings> built = app->built_windows();
    ASSERT_EQ(built.size(), 1u);
    const WindowSettings& control = built[0];

    EXPECT_EQ(control.label, "control");
    EXPECT_EQ(control.content.kind, WindowContent::Kind::local_page);
    EXPECT_EQ(control.content.location, "index.html");
    EXPECT_EQ(control.title, "MORV · вход и уведомления");
    EXPECT_EQ(control.inner_size.width, 800);
    EXPECT_EQ(control.inner_size.height, 840);
    ASSERT_TRUE(control.min_inner_size.has_value());
    EXPECT_EQ(control.min_inner_size->width, 640);
    EXPECT_EQ(control.min_inner_size->height, 640);
    EXPECT_FALSE(control.developer_tools);
    // The shell's defaults for everything else.
    EXPECT_TRUE(control.visible);
    EXPECT_FALSE(control.private_browsing_data);

    EXPECT_TRUE(holds(control.on_navigation, &allow_control_navigation));
    EXPECT_TRUE(holds(control.on_new_window, &refuse_new_window));
    EXPECT_TRUE(holds(control.on_download, &refuse_download));
}

TEST_F(SetupTest, ANotificationActionShowsTheControlWindow) {
    ASSERT_TRUE(setup_application(app).ok());
    const auto control = app->fake_window("control");
    control->set_visible(false);
    control->clear_record();

    ASSERT_TRUE(app->notifications().fire_action());

    EXPECT_TRUE(control->state().visible);
    EXPECT_TRUE(control->state().focused);
    const std::vector<std::string> lines = read_lines(data_dir() / "qa-runtime.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["event"], "show_control");
}

TEST_F(SetupTest, OnlyTheWatchdogThreadKeepsHandlesToTheApplicationAndAuth) {
    ASSERT_TRUE(setup_application(app).ok());
    // The notification listener lives in the application: a strong handle there
    // would keep the application alive for ever. The watchdog thread, which runs
    // for the rest of the process, holds one handle and one Auth reference.
    EXPECT_EQ(app.use_count(), 2);
    const auto auth = app->states().get<Auth>();
    EXPECT_EQ(auth.use_count(), 3);  // the store's, the watchdog's and this one
}

struct FailingStep {
    const char* what;
    const char* operation;
    int earlier_calls;      // of the operation, that succeed before it fails
    int states_registered;  // of Auth, UpdateState and NotificationState, in this order
    bool tray_built;
    bool watchdog_running;
    bool menu_set;
};

TEST_F(SetupTest, EndsAtTheFirstFailingStepWithItsError) {
    const std::vector<FailingStep> steps = {
        {"the data folder", "data_folder", 0, 0, false, false, false},
        {"the data folder the second time", "data_folder", 1, 2, false, false, false},
        {"the tray", "build_tray", 0, 3, false, false, false},
        {"the menu", "set_app_menu", 0, 3, true, true, false},
        {"the control window", "build_window", 0, 3, true, true, true},
    };
    for (const FailingStep& step : steps) {
        SCOPED_TRACE(step.what);
        auto fresh = std::make_shared<FakeApp>(AppContext{}, data_dir());
        const std::string error = std::string("no ") + step.operation;
        if (step.earlier_calls == 0) fresh->fail(step.operation, error);
        int calls = 0;
        fresh->set_on_query([&, app = fresh.get()](const std::string& query) {
            if (query == step.operation && ++calls == step.earlier_calls) app->fail(step.operation, error);
        });

        const Status status = setup_application(fresh);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.message(), error);

        EXPECT_EQ(fresh->states().try_get<Auth>() != nullptr, step.states_registered >= 1);
        EXPECT_EQ(fresh->states().try_get<UpdateState>() != nullptr, step.states_registered >= 2);
        EXPECT_EQ(fresh->states().try_get<NotificationState>() != nullptr, step.states_registered >= 3);
        EXPECT_EQ(fresh->trays().size(), step.tray_built ? 1u : 0u);
        // The watchdog thread's handle: it starts after the tray and before the menu.
        EXPECT_EQ(fresh.use_count(), step.watchdog_running ? 2 : 1);
        EXPECT_EQ(fresh->app_menu().has_value(), step.menu_set);
        EXPECT_TRUE(fresh->windows().empty());
        fresh->set_on_query({});  // the watchdog thread keeps the application
    }
}

}  // namespace
}  // namespace morv::testing
