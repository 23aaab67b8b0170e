// Plain threads: no name, the default stack size, never waited for.
#pragma once

#include <functional>

namespace morv {

// Starts `body` on a detached thread. A thread that cannot start is an
// unrecoverable error ("failed to spawn thread") on the caller's thread. An
// exception escaping `body`, an UnrecoverableError included, ends only that
// thread: it is written to standard error and the thread ends.
void spawn_plain_thread(std::function<void()> body);

}  // namespace morv
