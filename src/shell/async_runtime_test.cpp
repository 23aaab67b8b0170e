#include "shell/async_runtime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/unrecoverable.h"

namespace morv {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

// Runs the job on the pool and gives back what its continuation received.
std::optional<Status> outcome_of(AsyncRuntime& runtime, std::function<Status()> job) {
    auto outcome = std::make_shared<std::promise<std::optional<Status>>>();
    auto received = outcome->get_future();
    runtime.spawn_on_blocking_pool(std::move(job),
                           [outcome](std::optional<Status> status) { outcome->set_value(std::move(status)); });
    EXPECT_EQ(received.wait_for(kPatience), std::future_status::ready);
    return received.get();
}

TEST(AsyncRuntime, RunsSpawnedTasksOnAWorker) {
    AsyncRuntime runtime(1);
    std::promise<std::thread::id> ran_on;
    auto future = ran_on.get_future();
    runtime.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(future.wait_for(kPatience), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(AsyncRuntime, HandsTheJobsStatusToTheContinuation) {
    AsyncRuntime runtime(1);

    std::optional<Status> succeeded = outcome_of(runtime, [] { return success(); });
    ASSERT_TRUE(succeeded.has_value());
    EXPECT_TRUE(succeeded->ok());

    std::optional<Status> refused = outcome_of(runtime, [] { return Status(fail("Вход отменён.")); });
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->ok());
    EXPECT_EQ(refused->message(), "Вход отменён.");
}

TEST(AsyncRuntime, AJobEndedByAnExceptionIsReportedAsFailed) {
    AsyncRuntime runtime(1);
    EXPECT_FALSE(outcome_of(runtime, []() -> Status { unrecoverable("lock poisoned"); }).has_value());
    EXPECT_FALSE(outcome_of(runtime, []() -> Status { throw std::out_of_range("index"); }).has_value());
    EXPECT_FALSE(outcome_of(runtime, []() -> Status { throw 42; }).has_value());
}

TEST(AsyncRuntime, TheContinuationRunsOnAWorkerAfterTheJobLetGoOfItsCaptures) {
    AsyncRuntime runtime(1);
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::promise<bool> released_first;
    auto future = released_first.get_future();
    runtime.spawn_on_blocking_pool([held = std::move(held)] { return success(); },
                           [&](std::optional<Status>) { released_first.set_value(watch.expired()); });
    ASSERT_EQ(future.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

TEST(AsyncRuntime, AnExceptionEscapingATaskEndsOnlyThatTask) {
    AsyncRuntime runtime(1);
    runtime.spawn([] { unrecoverable("a broken invariant"); });
    runtime.spawn([] { throw std::runtime_error("other"); });
    std::promise<void> next_ran;
    auto future = next_ran.get_future();
    runtime.spawn([&] { next_ran.set_value(); });
    EXPECT_EQ(future.wait_for(kPatience), std::future_status::ready);
}

TEST(AsyncRuntime, AWaitingJobHoldsNoWorker) {
    std::promise<void> release;
    auto released = release.get_future().share();
    auto outcome = std::make_shared<std::promise<std::optional<Status>>>();
    auto job_outcome = outcome->get_future();
    AsyncRuntime runtime(1);

    // The job waits for a task that can run only if the one worker is free.
    runtime.spawn_on_blocking_pool(
        [released] {
            return released.wait_for(kPatience) == std::future_status::ready ? success()
                                                                             : Status(fail("never released"));
        },
        [outcome](std::optional<Status> status) { outcome->set_value(std::move(status)); });
    runtime.spawn([&] { release.set_value(); });

    ASSERT_EQ(job_outcome.wait_for(2 * kPatience), std::future_status::ready);
    std::optional<Status> status = job_outcome.get();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->ok()) << status->message();
}

TEST(AsyncRuntime, ThePoolGrowsForJobsThatWaitForEachOther) {
    constexpr int kJobs = 8;
    std::atomic<int> arrived{0};
    std::atomic<int> done{0};
    std::promise<void> all_done;
    auto finished = all_done.get_future();
    AsyncRuntime runtime(1);

    // Each job waits until every job has started: only a pool with a thread per job gets there.
    for (int i = 0; i < kJobs; ++i) {
        runtime.spawn_on_blocking_pool(
            [&] {
                ++arrived;
                auto deadline = std::chrono::steady_clock::now() + kPatience;
                while (arrived.load() < kJobs && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(1ms);
                }
                return arrived.load() == kJobs ? success() : Status(fail("alone"));
            },
            [&](std::optional<Status> status) {
                EXPECT_TRUE(status.has_value() && status->ok());
                if (++done == kJobs) all_done.set_value();
            });
    }
    EXPECT_EQ(finished.wait_for(2 * kPatience), std::future_status::ready);
}

// Sets its promise when destroyed: shows that a continuation was dropped.
struct DropWitness {
    std::promise<void> dropped;
    ~DropWitness() { dropped.set_value(); }
};

TEST(AsyncRuntime, AJobOutlivingTheRuntimeEndsWithoutItsContinuation) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> started;
    auto job_started = started.get_future();
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto witness = std::make_shared<DropWitness>();
    auto dropped = witness->dropped.get_future();
    {
        AsyncRuntime runtime(1);
        runtime.spawn_on_blocking_pool(
            [&started, released] {
                started.set_value();
                released.wait();
                return success();
            },
            [called, witness = std::move(witness)](std::optional<Status>) { *called = true; });
        ASSERT_EQ(job_started.wait_for(kPatience), std::future_status::ready);
    }
    release.set_value();
    ASSERT_EQ(dropped.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(*called);
}

TEST(AsyncRuntime, TheLastOwnerMayLetGoOfTheRuntimeInsideATask) {
    auto runtime = std::make_shared<AsyncRuntime>(1);
    std::promise<void> done;
    auto future = done.get_future();
    AsyncRuntime* raw = runtime.get();
    raw->spawn([runtime = std::move(runtime), &done]() mutable {
        runtime.reset();
        done.set_value();
    });
    EXPECT_EQ(future.wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace morv
