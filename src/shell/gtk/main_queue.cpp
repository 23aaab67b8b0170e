/*
 * Collects tasks from any thread in a locked deque and runs them from one GLib idle source on the
 * main loop.
 */
#include "shell/gtk/main_queue.h"

#include <glib.h>

#include "shell/gtk/process_end.h"

namespace morv {

MainQueue& MainQueue::instance() {
    // Never deleted, so a thread that posts while the process ends still finds the queue.
    static MainQueue* queue = new MainQueue();
    return *queue;
}

void MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (drain_scheduled_) return;
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
    auto& queue = *static_cast<MainQueue*>(self);
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue.mutex_);
            if (queue.tasks_.empty()) {
                // Cleared under the lock that saw the queue empty, so the next post() schedules a
                // new drain.
                queue.drain_scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            task = std::move(queue.tasks_.front());
            queue.tasks_.pop_front();
        }
        // Runs unlocked, so a task may post; this loop picks the new task up.
        run_guarded(task);
    }
}

void MainQueue::iterate_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace morv
