/*
 * Starts helper programs with fork and exec, tied to the life of the thread that starts them, and
 * can wait for one to succeed.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace morv {

pid_t start_child(const std::vector<std::string>& argv, int stdout_fd) {
    std::vector<char*> raw;
    for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    // Taken before the fork: if the parent ends before prctl takes effect, no kill signal follows,
    // but getppid then differs.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv.at(0));
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        // The copy made by dup2 stays open across exec even when `stdout_fd` is close-on-exec.
        if (stdout_fd >= 0 && dup2(stdout_fd, STDOUT_FILENO) < 0) _exit(127);
        execve(raw[0], raw.data(), environ);
        _exit(127);
    }
    return pid;
}

void run_child_to_success(const std::vector<std::string>& argv) {
    const pid_t pid = start_child(argv);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& arg : argv) command += arg + " ";
        throw std::runtime_error(command + "failed");
    }
}

}  // namespace morv
