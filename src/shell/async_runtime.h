// The async runtime: a few worker threads for tasks, and a blocking pool for jobs
// that block on the network, files or sockets. A task waits for a job by giving it
// a continuation, so no worker is held while the job runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/result.h"

namespace morv {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers = 2);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs the task on a worker thread. An exception escaping it ends only that task.
    void spawn(std::function<void()> task);

    // Runs the job on a thread of the blocking pool, then hands its outcome to
    // `then` as a new task: the job's status, or nothing when the job failed
    // (an exception escaped it).
    void spawn_blocking(std::function<Status()> job, std::function<void(std::optional<Status>)> then);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace morv
