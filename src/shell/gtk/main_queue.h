// Work handed to the main thread. All threads share one queue, so tasks run in the
// order in which they were posted, and tasks posted by one thread keep their order.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace morv {

class MainQueue {
public:
    // The queue of the process; the thread that first asks for it is the main thread.
    static MainQueue& instance();

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Runs the task on the main thread, after every task posted before it.
    void post(std::function<void()> task);

    // A query of the main thread: `start` runs there and hands its answer, now or
    // later, to the callback it is given. From another thread this waits for the
    // answer; on the main thread it runs the main loop until the answer is in.
    template <class T>
    T ask(std::function<void(std::function<void(T)>)> start) {
        if (on_main_thread()) {
            auto answer = std::make_shared<std::optional<T>>();
            start([answer](T value) { *answer = std::move(value); });
            iterate_until([&answer] { return answer->has_value(); });
            return std::move(**answer);
        }
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        post([start = std::move(start), promise] {
            start([promise](T value) { promise->set_value(std::move(value)); });
        });
        return future.get();
    }

private:
    MainQueue() : main_thread_(std::this_thread::get_id()) {}
    static int drain(void* self);
    static void iterate_until(const std::function<bool()>& done);

    const std::thread::id main_thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool drain_scheduled_ = false;
};

}  // namespace morv
