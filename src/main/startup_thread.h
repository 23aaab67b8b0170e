// A start-up thread: one piece of work on a thread of its own with a given stack
// size and name, waited for by the caller.
#pragma once

#include <cstddef>
#include <functional>

#include "common/result.h"

namespace morv {

enum class ThreadEnd { finished, ended_abnormally };

// The thread on which start-up builds the application context. Linux thread
// names hold at most 15 bytes.
inline constexpr const char* kContextThreadName = "create-app-ctx";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Starts `body` on a new thread with the stack size and the name (Linux keeps at
// most 15 bytes of it), and waits for the thread's end. Fails with the operating
// system's error text when the thread cannot be started. An exception escaping
// `body` ends the thread abnormally.
Result<ThreadEnd> run_startup_thread(const char* name, std::size_t stack_bytes, std::function<void()> body);

}  // namespace morv
