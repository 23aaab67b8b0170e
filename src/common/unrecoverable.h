// Failures of the program's own invariants: a broken lock, a state used before it
// was registered, a compiled-in value that does not parse, a thread that cannot
// start. They are not handled: the error ends the task, thread or handler in which
// it occurs. On the main thread the shell ends the process with exit code 101; in
// the body of a long command it ends only that job, which reports a failed job.
#pragma once

#include <stdexcept>
#include <string>

namespace morv {

class UnrecoverableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void unrecoverable(std::string what);

}  // namespace morv
