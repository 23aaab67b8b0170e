// Test support for the desktop parts: a fresh temporary folder, whole-file reads
// and writes, and a test application with a registered NotificationState whose
// settings file, and so the QA log, lie in that folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/manual_clock.h"
#include "desktop/notification_state.h"
#include "desktop/runtime_log.h"
#include "shell/testing/fake_app.h"

namespace morv::testing {

class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morv-desktop-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
        path_ = pattern;
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// The file's lines without their line feeds; a last line without one is kept as it is.
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::istringstream text(read_file(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

inline std::string pid_text() { return std::to_string(::getpid()); }

// A FakeApp with a registered NotificationState that keeps its settings in
// "data/notifications" below a temporary folder; the data folder itself does not
// exist until something is written.
class DesktopAppTest : public ::testing::Test {
protected:
    void SetUp() override { app.states().add(state); }

    std::filesystem::path data_dir() const { return folder.path() / "data"; }
    std::filesystem::path log_path() const { return data_dir() / "qa-runtime.jsonl"; }
    std::vector<std::string> log_lines() const { return read_lines(log_path()); }

    TestFolder folder;
    ManualClock clock;
    FakeApp app;
    std::shared_ptr<NotificationState> state = load_notification_settings(data_dir() / "notifications", clock);
};

}  // namespace morv::testing
