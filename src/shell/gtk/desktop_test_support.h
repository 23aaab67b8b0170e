// Helpers for the tests of the GTK desktop parts, which run inside the private
// desktop session of tests/harness/session.sh.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

namespace morv::testing {

// Runs the default GLib main context until `done` answers true or the time is up;
// answers whether `done` came true.
bool iterate_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct CommandOutput {
    int exit_status = -1;  // the wait status; 0 for a clean exit with code 0
    std::string out;
};

// Runs a program found on PATH and waits for it, capturing its standard output.
CommandOutput run_command(const std::vector<std::string>& argv);

// A program started in the background that must print `ready_line` before it is
// used; it is ended with SIGTERM when this is destroyed, and with the test program
// however that ends (tests/support/child_process.h).
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& ready_line);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool ready() const { return ready_; }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    bool ready_ = false;
};

// The first item with the identifier in the report that the stand-in tray host
// (tests/harness/sni_watcher.py) writes to `report_path`, once the host has read
// the item's menu; none when that does not happen within the time of `iterate_until`.
std::optional<nlohmann::json> watched_tray_item(const std::string& report_path, const std::string& id);

// A private session bus with no services at all, in place of the session's own
// for the rest of the process: for a case that runs in a process of its own
// (a death test), since libraries keep their bus connection per process.
class BareSessionBus {
public:
    BareSessionBus();
    ~BareSessionBus();
    BareSessionBus(const BareSessionBus&) = delete;
    BareSessionBus& operator=(const BareSessionBus&) = delete;

private:
    GTestDBus* bus_;
};

// Ends such a process: code 0 when the case held, 1 when not, with
// "seen: <what>" on standard error for the death test's matcher.
[[noreturn]] void end_case_process(bool held, const std::string& seen);

// A fresh folder under the session's temporary directory, removed with its content.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace morv::testing
