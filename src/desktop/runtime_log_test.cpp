#include "desktop/runtime_log.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/desktop_test_support.h"
#include "desktop/tray.h"

namespace morv {
namespace {

using testing::DesktopAppTest;
using testing::pid_text;
using testing::read_file;
using testing::write_file;

class RuntimeLogTest : public DesktopAppTest {};

TEST_F(RuntimeLogTest, FirstEventCreatesFolderAndFileWithOneLine) {
    write_runtime_log(app, "quit_requested");
    EXPECT_EQ(read_file(log_path()), R"({"event":"quit_requested","pid":)" + pid_text() + R"(,"tray":false,"windows":[]})" "\n");
}

TEST_F(RuntimeLogTest, WindowsInShellOrderWithNullForFailedQueries) {
    ASSERT_TRUE(app.build_tray(tray_settings()));
    auto control = app.add_window("control");
    control->set_minimized(true);
    auto cabinet = app.add_window("cabinet", false);
    cabinet->fail("is_visible");
    auto about = app.add_window("about");
    about->fail("is_minimized");
    std::vector<std::vector<std::string>> asked_before_tray;
    app.set_on_query([&](const std::string& query) {
        if (!query.starts_with("has_tray ")) return;
        for (const auto& window : {control, cabinet, about}) asked_before_tray.push_back(window->record());
    });

    write_runtime_log(app, "close_to_tray");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"({"event":"close_to_tray","pid":)" + pid_text() +
                            R"(,"tray":true,"windows":[)"
                            R"({"minimized":true,"visible":true,"window":"control"},)"
                            R"({"minimized":false,"visible":null,"window":"cabinet"},)"
                            R"({"minimized":null,"visible":true,"window":"about"}]})");
    for (const auto& window : {control, cabinet, about}) {
        EXPECT_EQ(window->record(), (std::vector<std::string>{"is_visible", "is_minimized"})) << window->label();
    }
    // The tray lookup is the line's last query.
    EXPECT_EQ(asked_before_tray, (std::vector<std::vector<std::string>>(3, {"is_visible", "is_minimized"})));
}

TEST_F(RuntimeLogTest, EventNameIsEscapedAsAJsonString) {
    write_runtime_log(app, "quote\"back\\slash\nnew line");
    const auto line = nlohmann::json::parse(log_lines().at(0));
    EXPECT_EQ(line.value("event", ""), "quote\"back\\slash\nnew line");
}

TEST_F(RuntimeLogTest, FileLongerThanTheLimitIsEmptiedFirst) {
    struct Case {
        std::size_t size;
        bool emptied;
    };
    const std::vector<Case> cases = {{65'535, false}, {65'536, false}, {65'537, true}, {200'000, true}};
    std::filesystem::create_directories(data_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string earlier = std::string(c.size - 1, 'x') + "\n";
        write_file(log_path(), earlier);
        write_runtime_log(app, "hide_all");
        const std::string line = R"({"event":"hide_all","pid":)" + pid_text() + R"(,"tray":false,"windows":[]})" "\n";
        EXPECT_EQ(read_file(log_path()), c.emptied ? line : earlier + line);
    }
}

TEST_F(RuntimeLogTest, LinesAppendInTheOrderOfTheEvents) {
    for (const char* event : {"tray_created", "show_control", "hide_all"}) write_runtime_log(app, event);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["event"], "tray_created");
    EXPECT_EQ(nlohmann::json::parse(lines[2])["event"], "hide_all");
}

TEST_F(RuntimeLogTest, LinesFromConcurrentWritersDoNotInterleave) {
    // Lines of different lengths that stay below the limit all together, so that
    // every line written is still in the file.
    const std::vector<std::size_t> lengths = {600, 450, 300, 150};
    constexpr int kLinesEach = 25;
    std::latch start(static_cast<std::ptrdiff_t>(lengths.size()));
    std::vector<std::thread> writers;
    for (std::size_t length : lengths) {
        writers.emplace_back([this, &start, event = std::string(length, 'e')] {
            start.arrive_and_wait();
            for (int i = 0; i < kLinesEach; ++i) write_runtime_log(app, event);
        });
    }
    for (auto& writer : writers) writer.join();

    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), lengths.size() * kLinesEach);
    for (const auto& line : lines) {
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line.substr(0, 80);
    }
}

TEST(RuntimeLogWithoutState, WritesNothing) {
    testing::TestFolder folder;
    testing::FakeApp app;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    write_runtime_log(app, "tray_created");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(RuntimeLogUnwritable, FailuresEndTheCallQuietly) {
    testing::TestFolder folder;
    ManualClock clock;
    write_file(folder.path() / "plain-file", "x");
    std::filesystem::create_directories(folder.path() / "taken" / "qa-runtime.jsonl");
    struct Case {
        const char* name;
        std::filesystem::path settings_path;
    };
    const std::vector<Case> cases = {
        {"folder cannot be created", folder.path() / "plain-file" / "data" / "notifications"},
        {"log path is a folder", folder.path() / "taken" / "notifications"},
        {"settings path without folder", "notifications"},
    };
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeApp app;
        app.states().add(load_notification_settings(c.settings_path, clock));
        write_runtime_log(app, "hide_all");
    }
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "qa-runtime.jsonl"));
    EXPECT_EQ(read_file(folder.path() / "plain-file"), "x");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "taken" / "qa-runtime.jsonl"));
}

}  // namespace
}  // namespace morv
