/*
 * Checks the application double and the doubles it hands out for notifications, credentials and
 * updates. Each test makes its own FakeApp, acts through the interface the shell would use, and
 * then compares the recorded calls with what it did. Failure tests switch an operation off, look
 * at the message and at what was still recorded, and in several cases carry on to show that the
 * double keeps working. Where threads are involved, a join or a promise orders the work before the
 * results are read.
 */
#include "shell/testing/fake_app.h"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morv::testing {
namespace {

using ::testing::ElementsAre;

// Fills only the fields these tests look at; the others keep their defaults. Handlers such as
// on_navigation are set by the test itself.
WindowSettings settings(std::string label, WindowContent content, bool visible = true) {
    WindowSettings made;
    made.label = std::move(label);
    made.content = std::move(content);
    made.visible = visible;
    return made;
}

TraySettings tray(std::string id) {
    TraySettings made;
    made.id = std::move(id);
    return made;
}

// Reduces windows to their labels so that ElementsAre can check content and order together.
std::vector<std::string> labels(const std::vector<WindowRef>& windows) {
    std::vector<std::string> names;
    for (const WindowRef& window : windows) names.push_back(window->label());
    return names;
}

TEST(FakeApp, BuildsWindowsInOrderAndForgetsDestroyedOnes) {
    FakeApp app(AppContext{}, "/tmp/morv-data");
    WindowSettings control = settings("control", WindowContent::local_page("index.html"));
    // Stored with the settings and never called by build_window; the test calls the recorded copy
    // further down.
    control.on_navigation = [](const std::string& url) { return url.starts_with("morvapp:"); };
    ASSERT_TRUE(app.build_window(std::move(control)).ok());
    Result<WindowRef> cabinet =
        app.build_window(settings("cabinet", WindowContent::external_url("https://localhost:18443/desktop/empty"), false));
    ASSERT_TRUE(cabinet.ok());

    EXPECT_THAT(labels(app.windows()), ElementsAre("control", "cabinet"));
    // The local page was given as "index.html" only; the rest of the address comes from the
    // double.
    EXPECT_EQ(app.fake_window("control")->state().url, "morvapp://localhost/index.html");
    EXPECT_FALSE(app.fake_window("cabinet")->state().visible);
    // Compares pointers: the lookup has to return the very window that was built, not one that
    // merely looks the same.
    EXPECT_EQ(app.window("cabinet"), cabinet.value());

    // The first cabinet is still live, so its label is taken, even though the content differs.
    Result<WindowRef> again = app.build_window(settings("cabinet", WindowContent::external_url("https://x/")));
    ASSERT_FALSE(again.ok());

    // Destroying goes through the window alone; the application notices because it asks each
    // window whether it is destroyed when queried.
    ASSERT_TRUE(cabinet.value()->destroy().ok());
    EXPECT_EQ(app.window("cabinet"), nullptr);
    EXPECT_THAT(labels(app.windows()), ElementsAre("control"));
    // The query methods skip the destroyed window, while fake_window() still returns it for
    // inspection.
    EXPECT_TRUE(app.fake_window("cabinet")->destroyed());
    ASSERT_TRUE(app.build_window(settings("cabinet", WindowContent::external_url("https://x/"))).ok());
    // Two windows now carry the label, one destroyed and one live, and the later one must win.
    EXPECT_FALSE(app.fake_window("cabinet")->destroyed());

    std::optional<WindowSettings> recorded = app.settings_of("control");
    ASSERT_TRUE(recorded.has_value());
    EXPECT_TRUE(recorded->on_navigation("morvapp://localhost/index.html"));
    EXPECT_FALSE(recorded->on_navigation("https://elsewhere.example/"));
    // control, the first cabinet and its replacement make three; the refused build left no
    // settings behind.
    EXPECT_EQ(app.built_windows().size(), 3u);
}

TEST(FakeApp, FailsItsOwnOperationsOnDemand) {
    FakeApp app(AppContext{}, "/tmp/morv-data");
    EXPECT_EQ(app.data_folder().value(), "/tmp/morv-data");
    // These names must match the ones FakeApp passes to failure_of(), since each operation looks
    // up its switch by that string.
    for (const char* operation : {"build_window", "build_tray", "set_app_menu", "data_folder", "open_in_browser"}) {
        app.fail(operation, std::string(operation) + " refused");
    }
    EXPECT_EQ(app.build_window(settings("control", WindowContent::local_page("index.html"))).message(),
              "build_window refused");
    EXPECT_EQ(app.build_tray(tray("main")).message(), "build_tray refused");
    EXPECT_EQ(app.set_app_menu(AppMenu{}).message(), "set_app_menu refused");
    EXPECT_EQ(app.data_folder().message(), "data_folder refused");
    EXPECT_EQ(app.open_in_browser("https://localhost:18443/desktop/authorize").message(), "open_in_browser refused");
    // The refused calls changed nothing: no window, no tray and no menu were stored. The opened
    // address is the exception, as it is recorded before the refusal.
    EXPECT_TRUE(app.windows().empty());
    EXPECT_FALSE(app.has_tray("main"));
    EXPECT_FALSE(app.app_menu().has_value());
    EXPECT_THAT(app.opened_urls(), ElementsAre("https://localhost:18443/desktop/authorize"));

    app.succeed("build_tray");
    EXPECT_TRUE(app.build_tray(tray("main")).ok());
    EXPECT_TRUE(app.has_tray("main"));
    // This refusal comes from the duplicate id, since the switch was turned back off above. The
    // list therefore stays at one tray.
    EXPECT_FALSE(app.build_tray(tray("main")).ok());
    EXPECT_EQ(app.trays().size(), 1u);
}

TEST(FakeApp, PlaysTheBrowserAndRecordsExitRequests) {
    FakeApp app;
    std::vector<std::string> seen;
    // The hook runs inside open_in_browser on this thread, so the vector needs no lock and is
    // filled by the time the call returns.
    app.set_browser([&](const std::string& url) { seen.push_back(url); });
    ASSERT_TRUE(app.open_in_browser("https://localhost:18443/desktop/authorize?state=s").ok());
    EXPECT_THAT(seen, ElementsAre("https://localhost:18443/desktop/authorize?state=s"));
    app.request_exit(0);
    EXPECT_THAT(app.exit_requests(), ElementsAre(0));
}

// Each of 4 threads makes 200 rounds, so 4 * 200 = 800 entries must arrive in each record; a lost
// update would show as a smaller count.
TEST(FakeApp, TakesRequestsFromManyThreadsAtOnce) {
    FakeApp app;
    auto window = app.add_window("control");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                (void)window->hide();
                (void)app.windows();
                (void)app.open_in_browser("https://x/");
            }
        });
    }
    // All threads must have ended before the counts are read, or the totals could still be
    // growing.
    for (std::thread& thread : threads) thread.join();
    // Only the hide() calls count here: listing the windows from the application adds nothing to a
    // window's own record.
    EXPECT_EQ(window->record().size(), 800u);
    EXPECT_EQ(app.opened_urls().size(), 800u);
}

TEST(FakeNotifications, RecordsRequestsRefusesOnDemandAndFiresTheListener) {
    FakeApp app;
    NotificationPlugin& plugin = app.notifications();
    ASSERT_TRUE(plugin.show("MORV", "Сессия завершена").ok());
    app.notifications().fail("show", "no notification server");
    EXPECT_EQ(plugin.show("MORV", "second").message(), "no notification server");
    // Both requests are kept, but only the first was delivered.
    ASSERT_EQ(app.notifications().requests().size(), 2u);
    ASSERT_EQ(app.notifications().delivered().size(), 1u);
    EXPECT_EQ(app.notifications().delivered()[0].body, "Сессия завершена");

    // With no listener set yet there is nothing to call, so the answer is false.
    EXPECT_FALSE(app.notifications().fire_action());
    std::promise<void> acted;
    plugin.set_action_listener([&] { acted.set_value(); });
    // The listener is fired from another thread, the way a plug-in might call it. A promise
    // accepts one value only, so a second call of the listener would throw.
    std::thread plugin_thread([&] { EXPECT_TRUE(app.notifications().fire_action()); });
    plugin_thread.join();
    // The thread has been joined, so the future must be ready already and a wait of zero is
    // enough.
    EXPECT_EQ(acted.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(FakeCredentialStore, KeepsSecretsByServiceAndAccount) {
    FakeApp app;
    CredentialStore& store = app.credential_store();
    auto entry = store.open_entry("com.morv.desktop", "session");
    ASSERT_TRUE(entry.ok());
    // Opening an entry does not create a secret; the first read finds none and reports that.
    EXPECT_EQ((*entry)->get_secret().message(), FakeCredentialStore::kNoEntryMessage);
    ASSERT_TRUE((*entry)->set_secret("{\"v\":1}").ok());
    EXPECT_EQ((*entry)->get_secret().value().view(), "{\"v\":1}");
    // Looks into the store directly. This peek and the next add nothing to the record checked
    // below.
    EXPECT_EQ(app.credential_store().secret("com.morv.desktop", "session"), "{\"v\":1}");
    EXPECT_FALSE(app.credential_store().secret("com.morv.desktop", "other").has_value());
    EXPECT_EQ((*entry)->delete_entry(), DeleteOutcome::deleted);
    // The second delete finds nothing and says so, which differs from a failure.
    EXPECT_EQ((*entry)->delete_entry(), DeleteOutcome::no_entry);
    EXPECT_THAT(app.credential_store().record(),
                ElementsAre("open com.morv.desktop/session", "get com.morv.desktop/session",
                            "set com.morv.desktop/session", "get com.morv.desktop/session",
                            "delete com.morv.desktop/session", "delete com.morv.desktop/session"));
}

TEST(FakeCredentialStore, FailsEachOperationOnDemand) {
    FakeApp app;
    FakeCredentialStore& store = app.credential_store();
    // Seeds the secret before the switches are set, and the entry is opened early too, because
    // "open" is about to fail.
    store.put("svc", "acct", "kept");
    auto entry = store.open_entry("svc", "acct");
    ASSERT_TRUE(entry.ok());
    for (const char* operation : {"open", "get", "set", "delete"}) store.fail(operation);

    // No message was given to fail(), so the default "<operation> failed" is expected.
    EXPECT_EQ(store.open_entry("svc", "acct").message(), "open failed");
    EXPECT_EQ((*entry)->get_secret().message(), "get failed");
    EXPECT_EQ((*entry)->set_secret("new").message(), "set failed");
    EXPECT_EQ((*entry)->delete_entry(), DeleteOutcome::failed);
    // Neither the failed set nor the failed delete touched the secret.
    EXPECT_EQ(store.secret("svc", "acct"), "kept");

    store.succeed("get");
    // Turning one switch back off is enough for reading; the other operations keep failing.
    EXPECT_EQ((*entry)->get_secret().value().view(), "kept");
}

TEST(FakeUpdaterPlatform, ScriptsTheTargetAndRecordsInstallsAndRestarts) {
    FakeApp app;
    UpdaterPlatform& platform = app.updater();
    EXPECT_FALSE(platform.current_target().has_value());
    app.updater().set_target("windows-x86_64");
    EXPECT_EQ(platform.current_target(), "windows-x86_64");

    const std::vector<std::uint8_t> package = {1, 2, 3};
    EXPECT_TRUE(platform.install(package, "basicUi").ok());
    app.updater().fail("install", "installer did not start");
    EXPECT_EQ(platform.install(package, "basicUi").message(), "installer did not start");
    platform.restart();

    // The refused install is recorded as well, so two requests are expected.
    ASSERT_EQ(app.updater().installs().size(), 2u);
    EXPECT_EQ(app.updater().installs()[0].package, package);
    EXPECT_EQ(app.updater().installs()[0].install_mode, "basicUi");
    EXPECT_EQ(app.updater().restarts(), 1);
}

TEST(FakeApp, RunsTasksOnARealRuntimeWithItsStates) {
    FakeApp app;
    EXPECT_TRUE(app.states().add(std::make_shared<int>(5)));
    std::promise<int> seen;
    // The task reads the value 5 through the application's states on a worker thread and passes it
    // back through the promise.
    app.runtime().spawn([&] { seen.set_value(*app.states().get<int>()); });
    auto future = seen.get_future();
    // Bounds the wait, so a task that never runs fails the test here instead of blocking in get().
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), 5);
}

}  // namespace
}  // namespace morv::testing
