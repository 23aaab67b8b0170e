/*
 * Calls write_runtime_log on a fake app and compares the resulting log file, mostly byte for byte.
 * The first cases fix the content of a line and the order of the queries behind it. The next ones
 * cover the size limit, the order of lines and writers on several threads. The rest make the write
 * fail or leave it without a place to go, and check that nothing partial or misplaced stays
 * behind.
 */
#include "desktop/runtime_log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>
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
    // The data folder is not made beforehand, so the file's existence shows that the call created
    // both.
    EXPECT_EQ(read_file(log_path()), R"({"event":"quit_requested","pid":)" + pid_text() + R"(,"tray":false,"windows":[]})" "\n");
}

TEST_F(RuntimeLogTest, WindowsInShellOrderWithNullForFailedQueries) {
    ASSERT_TRUE(app.build_tray(tray_settings()));
    auto control = app.add_window("control");
    control->set_minimized(true);
    auto cabinet = app.add_window("cabinet", false);
    // A failed query has to become null, not false, and must not cost the line or the window's
    // other answer.
    cabinet->fail("is_visible");
    auto about = app.add_window("about");
    about->fail("is_minimized");
    std::vector<std::vector<std::string>> asked_before_tray;
    app.set_on_query([&](const std::string& query) {
        if (!query.starts_with("has_tray ")) return;
        // Copies what each window was asked up to this moment. One tray lookup adds three records;
        // a second lookup would make six and fail the comparison at the end.
        for (const auto& window : {control, cabinet, about}) asked_before_tray.push_back(window->record());
    });

    write_runtime_log(app, "close_to_tray");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    // Keys come out sorted, not in the order they were set: "tray" stands before "windows"
    // although it is filled in last. The windows themselves keep the order in which they were
    // added.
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
    // The file is split into lines before parsing, so an unescaped line feed in the name would
    // leave a broken first line here.
    const auto line = nlohmann::json::parse(log_lines().at(0));
    EXPECT_EQ(line.value("event", ""), "quote\"back\\slash\nnew line");
}

TEST_F(RuntimeLogTest, FileLongerThanTheLimitIsEmptiedFirst) {
    struct Case {
        std::size_t size;
        bool emptied;
    };
    // The size is compared before the new line is added, and only a larger one empties the file.
    // At exactly 65,536 bytes the line is still appended, which takes the file past the limit
    // until the next event.
    const std::vector<Case> cases = {{65'535, false}, {65'536, false}, {65'537, true}, {200'000, true}};
    std::filesystem::create_directories(data_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The line feed counts towards the size: 65,535 is 65,534 letters and one line feed.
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
    // The names add up to (600 + 450 + 300 + 150) × 25 = 37,500 bytes, and the rest of the 100
    // lines to about 5,000 more, well below 65,536. Raising the count or the lengths needs this
    // sum redone.
    constexpr int kLinesEach = 25;
    // Holds every writer until the last one has started, so that the calls really overlap.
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
        // With exceptions turned off, a broken line gives a discarded value, and the test can
        // print its beginning.
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line.substr(0, 80);
    }
}

// A line cut short by a full file system, here a file-size limit whose signal is
// ignored, is taken back whole: the next line starts a line of its own.
TEST_F(RuntimeLogTest, ALineWrittenOnlyInPartIsTakenBack) {
    write_runtime_log(app, "tray_created");
    const auto size_before = std::filesystem::file_size(log_path());
    // A file-size limit applies to the whole process, so it is set in a child and the other tests
    // keep theirs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Leaves room for ten bytes, which is just {"event":" of the new line, so the write starts
        // and cannot finish.
        const rlimit limit{static_cast<rlim_t>(size_before + 10), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        write_runtime_log(app, "show_control");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The child's exit code only tells that it ran to the end; the unchanged size shows that the
    // ten bytes were cut off again.
    EXPECT_EQ(std::filesystem::file_size(log_path()), size_before);

    write_runtime_log(app, "hide_all");
    std::vector<std::string> events;
    for (const auto& line : log_lines()) {
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line;
        events.push_back(parsed["event"]);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"tray_created", "hide_all"}));
}

// A link or a FIFO at the log's name gets no line, the link's target keeps its
// bytes (even one past the size limit, which would otherwise be emptied), and a
// FIFO that no one reads does not hold the writer up.
TEST_F(RuntimeLogTest, NothingButARegularFileGetsALine) {
    std::filesystem::create_directories(data_dir());
    const auto outside = folder.path() / "outside";
    const std::string outside_bytes(kRuntimeLogLimit + 10, 'o');
    write_file(outside, outside_bytes);
    const std::vector<std::pair<const char*, std::function<void()>>> odd = {
        {"link", [&] { std::filesystem::create_symlink(outside, log_path()); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0); }},
    };
    for (const auto& [what, make] : odd) {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(make());
        write_runtime_log(app, "tray_created");
        EXPECT_EQ(read_file(outside), outside_bytes);
        // Looks at the entry itself, so it would also notice a link or FIFO that had been replaced
        // by a new regular file.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log_path())));
        // Takes away the link, not its target, and frees the name for the FIFO.
        std::filesystem::remove(log_path());
    }
}

TEST(RuntimeLogWithoutState, WritesNothing) {
    testing::TestFolder folder;
    testing::FakeApp app;
    const auto cwd = std::filesystem::current_path();
    // A log written to a relative path would land in the working directory, so that is moved to an
    // empty folder where it would be seen.
    std::filesystem::current_path(folder.path());
    write_runtime_log(app, "tray_created");
    // The working directory belongs to the whole process and has to be put back before the folder
    // goes away.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(RuntimeLogUnwritable, FailuresEndTheCallQuietly) {
    testing::TestFolder folder;
    ManualClock clock;
    write_file(folder.path() / "plain-file", "x");
    // A folder already holds the log's name here, so the settings folder is usable but the log
    // cannot be opened for appending.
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
        // A new app for each case, so that the state found is the one with this case's path.
        testing::FakeApp app;
        app.states().add(load_notification_settings(c.settings_path, clock));
        write_runtime_log(app, "hide_all");
    }
    std::filesystem::current_path(cwd);
    // The path without a folder must end the call early instead of logging into the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "qa-runtime.jsonl"));
    EXPECT_EQ(read_file(folder.path() / "plain-file"), "x");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "taken" / "qa-runtime.jsonl"));
}

}  // namespace
}  // namespace morv
