/*
 * Starts the probe program as real child processes and judges them by exit code, captured output
 * and, for the hand-over, a record file. One-shot runs go through run_probe into run_program,
 * which blocks until the child has ended. Tests that must act on a living process start it in the
 * background and wait for its ready line first. The SingleInstanceTest fixture keeps such a first
 * process alive while later starts hand over to it, and reads what it recorded from a file in a
 * temporary folder.
 */
#include "shell/gtk/gtk_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "shell/gtk/desktop_test_support.h"

namespace morv::testing {
namespace {

// The code stays -1 when the program could not be started or was ended by a signal, so a crash
// cannot be mistaken for an exit code, which lies in 0 to 255.
struct ProbeRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The pointers borrow the strings' own buffers, so `args` must outlive the result and stay
// unchanged. The closing null marks the end of the list for the spawn call.
std::vector<gchar*> c_argv(std::vector<std::string>& args) {
    std::vector<gchar*> pointers;
    for (auto& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` with this process's environment less the launchers' tokens, plus `extra`.
ProbeRun run_program(std::vector<std::string> args, const std::string& cwd = "", const Environment& extra = {}) {
    auto argv = c_argv(args);
    gchar** env = g_get_environ();
    // A token inherited from whoever launched the tests would add " token ..." to records that are
    // expected without one. Both environment calls consume the array and return its replacement,
    // hence the reassignment.
    for (const char* token : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) env = g_environ_unsetenv(env, token);
    // Comes after the removal, so that a case can set the same two names itself.
    for (const auto& [name, value] : extra) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    ProbeRun run;
    // Blocks until the child ends and collects both streams. A null folder means the child
    // inherits this process's own, and the path search lets a bare name such as "gapplication" be
    // found.
    const bool ran = g_spawn_sync(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), env, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, &out, &err, &status, nullptr);
    g_strfreev(env);
    if (ran) {
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    }
    // Both are still null when the spawn failed, which g_free accepts.
    g_free(out);
    g_free(err);
    return run;
}

// Puts the program in front as argv[0]: {"exit", "3"} becomes the probe's path, "exit", "3".
ProbeRun run_probe(std::vector<std::string> args, const std::string& cwd = "", const Environment& extra = {}) {
    args.insert(args.begin(), MORV_SHELL_PROBE);
    return run_program(std::move(args), cwd, extra);
}

// A file that does not exist yet gives an empty list, so callers can poll before the first line is
// written.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The probe prints the run events it gets in this mode, so the empty output shows that a failed
// setup comes before "ready".
TEST(GtkShellProcess, AFailedSetupStopsTheProcessWithItsMessage) {
    const auto run = run_probe({"setup-fails"});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.err.find("application setup failed: нет папки данных"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// The request comes from another thread during setup, yet "ready" must still be reported first.
// Code 3 shows that the number is carried through both later events and into the exit status.
TEST(GtkShellProcess, AnExitRequestReachesTheRunHandlerAndEndsWithItsCode) {
    for (const int code : {0, 3}) {
        const auto run = run_probe({"exit", std::to_string(code)});
        const auto c = std::to_string(code);
        EXPECT_EQ(run.exit_code, code);
        EXPECT_EQ(run.out, "run:ready\nrun:exit_requested:" + c + "\nrun:exit:" + c + "\n");
    }
}

// On "ready" the probe activates Ctrl+Q on its top-level windows, so this also covers the
// accelerator of the menu item.
TEST(GtkShellProcess, ThePredefinedQuitItemRequestsAnExitWithCodeZero) {
    const auto run = run_probe({"quit-item"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "run:ready\nrun:exit_requested:0\nrun:exit:0\n");
}

TEST(GtkShellProcess, AnUnrecoverableErrorOnTheMainThreadStopsTheProcess) {
    const auto run = run_probe({"unrecoverable"});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.err.find("a broken invariant"), std::string::npos) << run.err;
}

TEST(GtkShellProcess, ASignalToEndIsAnExitRequestWithoutCode) {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const pid_t pid = start_child({MORV_SHELL_PROBE, "wait"}, pipe_fds[1]);
    // The read below meets the end of the stream only when no write end is open; with this copy
    // left open the second loop would never finish.
    close(pipe_fds[1]);
    const int out = pipe_fds[0];
    std::string text;
    char c = 0;
    while (text.find("run:ready\n") == std::string::npos && read(out, &c, 1) == 1) text += c;
    // Sent once "ready" has been read or the stream has ended. The child is not reaped before
    // waitpid, so the number still belongs to it even if it has already died.
    kill(pid, SIGTERM);
    while (read(out, &c, 1) == 1) text += c;
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "run:ready\nrun:exit_requested:none\nrun:exit:0\n");
}

// A first process of the "single" probe under an identifier of its own, and what it records.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(first_.ready()); }

    // Only a leading "setup" is dropped. A second process that wrongly ran its own setup would
    // append another one to the same file, and the comparison would fail.
    std::vector<std::string> hand_overs() {
        auto lines = lines_of(record_);
        if (!lines.empty() && lines.front() == "setup") lines.erase(lines.begin());
        return lines;
    }
    // The first process appends in its own time, perhaps after the second has ended, so the list
    // is read again until it matches.
    bool hand_overs_become(const std::vector<std::string>& expected) {
        return iterate_until([&] { return hand_overs() == expected; });
    }

    // The order of these members matters: the record's path needs the folder, and the process
    // needs the path and the identifier. Destruction runs in reverse, so the process object goes
    // before its folder.
    TemporaryFolder folder_;
    const std::filesystem::path record_ = folder_.path() / "record";
    // The process number keeps test programs that run at the same time from meeting each other's
    // instance.
    const std::string identifier_ = "com.morv.probe.single" + std::to_string(getpid());
    BackgroundProcess first_{{MORV_SHELL_PROBE, "single", identifier_, record_.string()}, "ready"};
};

// On X11 the launcher's startup id goes over in preference to its activation
// token; either goes over when it is the only one.
TEST_F(SingleInstanceTest, ASecondStartHandsOverItsCommandLineFolderAndTokenAndEndsWithCodeZero) {
    struct Case {
        Environment launcher;
        std::string recorded;
    };
    const std::string in = " in " + folder_.path().string();
    // The last case repeats the first, to show that a token from an earlier hand-over does not
    // stick to a later one.
    const Case cases[] = {
        {{}, "second --open окно" + in},
        {{{"DESKTOP_STARTUP_ID", "launch-1_TIME4242"}}, "second --open окно" + in + " token launch-1_TIME4242"},
        {{{"XDG_ACTIVATION_TOKEN", "token-2"}}, "second --open окно" + in + " token token-2"},
        {{{"XDG_ACTIVATION_TOKEN", "token-3"}, {"DESKTOP_STARTUP_ID", "launch-3"}},
         "second --open окно" + in + " token launch-3"},
        {{}, "second --open окно" + in},
    };
    // Grows by one line per case, so each comparison also checks that the earlier records are
    // still there exactly once.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        // The first process skips the program, mode, identifier and file, so "--open" and "окно"
        // from index 4 on are what its record shows.
        const auto second = run_probe({"single", identifier_, record_.string(), "--open", "окно"},
                                      folder_.path().string(), c.launcher);
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        // A process that became the running instance itself would have printed "ready" here.
        EXPECT_EQ(second.out, "");
        expected.push_back(c.recorded);
        EXPECT_TRUE(hand_overs_become(expected)) << c.recorded;
    }
    EXPECT_EQ(hand_overs(), expected);
}

// The desktop's own tool finds the running instance through org.freedesktop.Application.
TEST_F(SingleInstanceTest, GapplicationLaunchActivatesTheRunningInstanceWithItsStartupId) {
    // This launch brings neither arguments nor a working directory, so the record has two spaces:
    // one from " in ", the other from " token ".
    const auto launched = run_program({"gapplication", "launch", identifier_}, "",
                                      {{"DESKTOP_STARTUP_ID", "launcher_TIME77"}});
    EXPECT_EQ(launched.exit_code, 0) << launched.err;
    EXPECT_TRUE(hand_overs_become({"second in  token launcher_TIME77"}));
    EXPECT_EQ(hand_overs(), std::vector<std::string>{"second in  token launcher_TIME77"});
}

// A running instance that takes nothing (here: stopped) keeps a second start no
// longer than its ten seconds, after which it ends with code 0 all the same.
TEST_F(SingleInstanceTest, ASecondStartEndsWithCodeZeroWhenTheRunningInstanceDoesNotAnswer) {
    // A stopped process still exists and keeps its name on the bus, but it answers nothing.
    ASSERT_EQ(kill(first_.pid(), SIGSTOP), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto second = run_probe({"single", identifier_, record_.string(), "--open"});
    const auto waited = std::chrono::steady_clock::now() - started;
    // Resumed before the checks, since a stopped process acts on a signal such as SIGTERM only
    // once it continues.
    kill(first_.pid(), SIGCONT);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    // The bus's own time-out for a call is 25 seconds.
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(second.out, "");
}

}  // namespace
}  // namespace morv::testing
