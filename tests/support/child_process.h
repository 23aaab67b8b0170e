// Programs that a test starts beside itself. They end with the test program however
// it ends, an abort included, so that none outlives it holding the output that the
// test runner waits on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morv {

// Starts the program at the path argv[0] with the test program's environment and
// its standard output on `stdout_fd` (-1: the test program's own). The kernel
// kills the child when the thread that started it ends; a child whose parent is
// already gone ends at once. Throws std::runtime_error when there is no child.
pid_t start_child(const std::vector<std::string>& argv, int stdout_fd = -1);

// Starts the program as above and waits for it; throws std::runtime_error unless
// it ends with code 0.
void run_child_to_success(const std::vector<std::string>& argv);

}  // namespace morv
