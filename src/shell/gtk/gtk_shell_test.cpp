#include "shell/gtk/gtk_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/gtk/desktop_test_support.h"

namespace morv::testing {
namespace {

struct ProbeRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::vector<gchar*> c_argv(std::vector<std::string>& args) {
    std::vector<gchar*> pointers;
    for (auto& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

ProbeRun run_probe(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), MORV_SHELL_PROBE);
    auto argv = c_argv(args);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    ProbeRun run;
    if (g_spawn_sync(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                     &out, &err, &status, nullptr)) {
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return run;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(GtkShellProcess, AFailedSetupStopsTheProcessWithItsMessage) {
    const auto run = run_probe({"setup-fails"});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.err.find("application setup failed: нет папки данных"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(GtkShellProcess, AnExitRequestReachesTheRunHandlerAndEndsWithItsCode) {
    for (const int code : {0, 3}) {
        const auto run = run_probe({"exit", std::to_string(code)});
        const auto c = std::to_string(code);
        EXPECT_EQ(run.exit_code, code);
        EXPECT_EQ(run.out, "run:ready\nrun:exit_requested:" + c + "\nrun:exit:" + c + "\n");
    }
}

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
    std::vector<std::string> args{MORV_SHELL_PROBE, "wait"};
    auto argv = c_argv(args);
    GPid pid = 0;
    gint out = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                         &pid, nullptr, &out, nullptr, nullptr));
    std::string text;
    char c = 0;
    while (text.find("run:ready\n") == std::string::npos && read(out, &c, 1) == 1) text += c;
    kill(pid, SIGTERM);
    while (read(out, &c, 1) == 1) text += c;
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "run:ready\nrun:exit_requested:none\nrun:exit:0\n");
}

TEST(GtkShellProcess, ASecondStartHandsItsCommandLineOverAndEndsWithCodeZero) {
    TemporaryFolder folder;
    const auto record = folder.path() / "record";
    const std::string identifier = "com.morv.probe.single" + std::to_string(getpid());
    BackgroundProcess first({MORV_SHELL_PROBE, "single", identifier, record.string()}, "ready");
    ASSERT_TRUE(first.ready());

    const auto started = std::chrono::steady_clock::now();
    const auto second = run_probe({"single", identifier, record.string(), "--open", "окно"}, folder.path().string());
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(second.out, "");

    const std::vector<std::string> expected{"setup", "second --open окно in " + folder.path().string()};
    EXPECT_TRUE(iterate_until([&] { return lines_of(record) == expected; }));
    EXPECT_EQ(lines_of(record), expected);
}

}  // namespace
}  // namespace morv::testing
