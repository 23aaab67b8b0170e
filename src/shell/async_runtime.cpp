#include "shell/async_runtime.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/unrecoverable.h"

namespace morv {
namespace {

constexpr auto kPoolIdleTime = std::chrono::seconds(10);

void run_task(const std::function<void()>& task) noexcept {
    try {
        task();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "task ended: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "task ended: unknown exception\n");
    }
}

// The job's status, or nothing when an exception escaped it. The failure is dropped
// with its details.
std::optional<Status> run_job(const std::function<Status()>& job) noexcept {
    try {
        return job();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

struct AsyncRuntime::Shared {
    std::mutex mutex;
    bool stopping = false;

    std::condition_variable task_ready;
    std::deque<std::function<void()>> tasks;

    std::condition_variable job_ready;
    std::deque<std::function<void(Shared&)>> jobs;
    std::size_t pool_threads = 0;
    std::size_t idle_pool_threads = 0;

    // Dropped when the runtime is stopping. Notifies under the lock: once the lock is
    // released, the task may already have ended the runtime.
    void post_task(std::function<void()> task) {
        std::lock_guard lock(mutex);
        if (stopping) return;
        tasks.push_back(std::move(task));
        task_ready.notify_one();
    }

    static void run_worker(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        while (true) {
            shared->task_ready.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
            if (shared->stopping) return;
            std::function<void()> task = std::move(shared->tasks.front());
            shared->tasks.pop_front();
            lock.unlock();
            run_task(task);
            task = nullptr;  // its captures go before the lock is taken again
            lock.lock();
        }
    }

    static void run_pool_thread(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        while (true) {
            ++shared->idle_pool_threads;
            shared->job_ready.wait_for(lock, kPoolIdleTime,
                                       [&] { return shared->stopping || !shared->jobs.empty(); });
            --shared->idle_pool_threads;
            if (shared->stopping || shared->jobs.empty()) {
                --shared->pool_threads;
                return;
            }
            std::function<void(Shared&)> job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            job(*shared);
            job = nullptr;
            lock.lock();
        }
    }
};

AsyncRuntime::AsyncRuntime(std::size_t workers) : shared_(std::make_shared<Shared>()) {
    try {
        for (std::size_t i = 0; i < (workers == 0 ? 1 : workers); ++i) {
            workers_.emplace_back([shared = shared_] { Shared::run_worker(shared); });
        }
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopping = true;
        }
        shared_->task_ready.notify_all();
        for (std::thread& worker : workers_) worker.join();
        unrecoverable("failed to spawn thread");
    }
}

AsyncRuntime::~AsyncRuntime() {
    std::deque<std::function<void()>> dropped_tasks;
    std::deque<std::function<void(Shared&)>> dropped_jobs;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        dropped_tasks.swap(shared_->tasks);
        dropped_jobs.swap(shared_->jobs);
    }
    shared_->task_ready.notify_all();
    shared_->job_ready.notify_all();
    for (std::thread& worker : workers_) {
        // The last owner of the runtime may let go of it inside a task.
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}

void AsyncRuntime::spawn(std::function<void()> task) { shared_->post_task(std::move(task)); }

void AsyncRuntime::spawn_on_blocking_pool(std::function<Status()> job,
                                  std::function<void(std::optional<Status>)> then) {
    auto run = [job = std::move(job), then = std::move(then)](Shared& shared) mutable {
        std::optional<Status> outcome = run_job(job);
        job = nullptr;  // the job's references go before the continuation is posted
        shared.post_task([then = std::move(then), outcome = std::move(outcome)]() mutable {
            then(std::move(outcome));
        });
    };

    std::shared_ptr<Shared> shared = shared_;  // the job may end the runtime before this returns
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) return;
        shared->jobs.push_back(std::move(run));
        if (shared->jobs.size() <= shared->idle_pool_threads ||
            shared->pool_threads == kMaxBlockingThreads) {
            shared->job_ready.notify_one();
            return;
        }
        ++shared->pool_threads;
    }
    try {
        std::thread([shared] { Shared::run_pool_thread(shared); }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(shared->mutex);
            --shared->pool_threads;
        }
        unrecoverable("failed to spawn thread");
    }
}

}  // namespace morv
