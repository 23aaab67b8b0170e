/*
 * Gives the desktop tests their surroundings: a main loop driven up to a deadline, child
 * processes, a private session bus, a temporary folder and a reader for tray reports. The classes
 * tie a resource to their lifetime, acquiring it in the constructor and giving it up in the
 * destructor. Several waits here poll with a time limit, so something that never happens ends in a
 * false or empty result instead of a hang.
 */
#include "shell/gtk/desktop_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gio/gio.h>

#include "child_process.h"

namespace morv::testing {
namespace {

// The pointers borrow the text of `argv`, which must outlive the result; the null at the end marks
// the end for the C call.
std::vector<gchar*> c_argv(const std::vector<std::string>& argv) {
    std::vector<gchar*> pointers;
    for (const auto& arg : argv) pointers.push_back(const_cast<gchar*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Reads one line from the descriptor, waiting at most `timeout` for all of it.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait_for{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is computed anew for every byte, so a slow writer cannot stretch the
        // total. A timeout or the end of the pipe returns what was read so far.
        if (poll(&wait_for, 1, static_cast<int>(left.count())) <= 0) break;
        char c = 0;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

}  // namespace

bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The iteration does not block, which keeps the deadline in force; the pause applies only
        // when no event was handled.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return true;
}

CommandOutput run_command(const std::vector<std::string>& argv) {
    auto pointers = c_argv(argv);
    gchar* out = nullptr;
    gint status = -1;
    CommandOutput result;
    if (g_spawn_sync(nullptr, pointers.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out,
                     nullptr, &status, nullptr)) {
        // This is the wait status as GLib gives it: 0 for success, while on Linux exit code 1
        // appears as 256.
        result.exit_status = status;
        result.out = out ? out : "";
    }
    g_free(out);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& ready_line) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    try {
        pid_ = start_child(argv, out[1]);
    } catch (const std::runtime_error&) {
        // Not started, so never ready.
    }
    // The parent's write end is closed before reading, so a child that exits early ends the read
    // at once instead of after ten seconds.
    close(out[1]);
    if (pid_ > 0) ready_ = read_line(out[0], std::chrono::seconds(10)) == ready_line;
    close(out[0]);
}

BackgroundProcess::~BackgroundProcess() {
    // `kill` with 0 or -1 would signal a whole group of processes, so nothing is sent without a
    // real child.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collects the ended child, so that no zombie remains, and blocks until it has exited.
    waitpid(pid_, nullptr, 0);
}

BareSessionBus::BareSessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }

BareSessionBus::~BareSessionBus() {
    // Stopped without waiting for the connections of this process to close.
    g_test_dbus_stop(bus_);
    g_object_unref(bus_);
}

void end_case_process(bool held, const std::string& seen) {
    std::fprintf(stderr, "seen: %s\n", seen.c_str());
    std::fflush(stderr);
    // `_Exit` runs no destructors or exit handlers and need not flush streams, hence the flush
    // before it. The status is 0 when the case held.
    std::_Exit(held ? 0 : 1);
}

TemporaryFolder::TemporaryFolder() {
    gchar* made = g_dir_make_tmp("morv-test-XXXXXX", nullptr);
    // If no folder could be made, the path stays empty and the destructor removes nothing.
    if (made) path_ = made;
    g_free(made);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::optional<nlohmann::json> watched_tray_item(const std::string& report_path, const std::string& id) {
    std::optional<nlohmann::json> found;
    iterate_until([&] {
        std::ifstream in(report_path);
        // A missing or half-written report parses to a discarded value, and the next round reads
        // the file again.
        auto report = nlohmann::json::parse(in, nullptr, false);
        if (report.is_discarded()) return false;
        for (const auto& item : report["items"]) {
            // An item whose menu is not yet an array does not count, so the wait goes on until the
            // menu is reported as well.
            if (item.value("id", nlohmann::json()) == id && item.value("menu", nlohmann::json()).is_array()) {
                found = item;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace morv::testing
