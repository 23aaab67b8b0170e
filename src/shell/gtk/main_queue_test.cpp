/*
 * Checks the order of posted tasks and both ways of ask(): from the main thread, which keeps the
 * loop running itself, and from another thread, which blocks until the loop serves it.
 */
#include "shell/gtk/main_queue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gtk/desktop_test_support.h"
#include "shell/gtk/gtk_test_shell.h"

namespace morv::testing {
namespace {

TEST(MainQueue, TasksPostedByEachThreadRunInTheirOrderOnTheMainThread) {
    test_app();
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    // Needs no lock: the tasks that write to it and the checks that read it run on the main
    // thread.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> off_main{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                MainQueue::instance().post([&, t, i] {
                    if (!MainQueue::instance().on_main_thread()) ++off_main;
                    seen[t].push_back(i);
                });
            }
        });
    }
    // The main loop does not turn during the joins, so all 4 × 500 = 2000 tasks are queued before
    // the wait below runs them.
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(iterate_until([&] {
        for (const auto& one : seen) {
            if (one.size() != kTasks) return false;
        }
        return true;
    }));
    for (const auto& one : seen) {
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(one[i], i);
    }
    EXPECT_EQ(off_main, 0);
}

TEST(MainQueue, AQueryFromTheMainThreadIsAnsweredThereWithALaterAnswer) {
    test_app();
    const int answer = MainQueue::instance().ask<int>([](std::function<void(int)> done) {
        // The answer comes from a later task, so ask() has to iterate the loop before it can
        // return 7.
        MainQueue::instance().post([done] { done(7); });
    });
    EXPECT_EQ(answer, 7);
}

TEST(MainQueue, AQueryFromAnotherThreadWaitsForTheMainThread) {
    test_app();
    std::atomic<bool> answered_on_main{false};
    std::optional<int> answer;
    std::thread asker([&] {
        answer = MainQueue::instance().ask<int>([&](std::function<void(int)> done) {
            answered_on_main = MainQueue::instance().on_main_thread();
            done(11);
        });
    });
    // The loop must run before the join: the asker waits for an answer that only this thread can
    // produce.
    ASSERT_TRUE(iterate_until([&] { return answered_on_main.load(); }));
    asker.join();
    EXPECT_EQ(answer, 11);
}

}  // namespace
}  // namespace morv::testing
