/*
 * Runs a function on a detached thread and reports on standard error whatever exception it ends
 * with.
 */
#include "common/plain_thread.h"

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include "common/unrecoverable.h"

namespace morv {
namespace {

// An exception leaving a thread's function would call std::terminate and end the whole process, so
// both handlers stop it here.
void run_to_end(const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "thread ended: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "thread ended: unknown exception\n");
    }
}

}  // namespace

void spawn_plain_thread(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] { run_to_end(body); }).detach();
    } catch (const std::exception&) {
        unrecoverable("failed to spawn thread");
    }
}

}  // namespace morv
