// The async runtime: a few worker threads for tasks, and a blocking pool for jobs
// that block on the network, files or sockets. A task waits for a job by giving it
// a continuation, so no worker is held while the job runs.
//
// The blocking pool starts a thread whenever a job arrives and no pool thread is
// idle, up to kMaxBlockingThreads; beyond that, jobs wait in a queue. A pool thread
// that stays idle for a while ends.
//
// Destruction stops and joins the workers; tasks not yet started are dropped. Jobs
// already running on the pool are left to finish on their own threads, and jobs
// still queued are dropped; their continuations are then dropped without a call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/result.h"

namespace morv {

class AsyncRuntime {
public:
    static constexpr std::size_t kMaxBlockingThreads = 64;

    // Starts the workers, at least one.
    explicit AsyncRuntime(std::size_t workers = 2);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs the task on a worker thread. An exception escaping it ends only that task.
    void spawn(std::function<void()> task);

    // Runs the job on a thread of the blocking pool, then hands its outcome to
    // `then` as a new task: the job's status, or nothing when the job failed
    // (an exception escaped it).
    void spawn_on_blocking_pool(std::function<Status()> job, std::function<void(std::optional<Status>)> then);

private:
    // Shared with the blocking-pool threads, which may outlive the runtime.
    struct Shared;

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
};

}  // namespace morv
