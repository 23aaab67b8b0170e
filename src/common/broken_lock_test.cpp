/*
 * Checks when a lock breaks and what a broken lock does to later callers. A guard compares the
 * number of exceptions in flight at its start with the number at its end, so the tests vary where
 * an exception is thrown and caught relative to the guard's life. Reading broken() takes no mutex,
 * so it can follow any of these cases.
 */
#include "common/broken_lock.h"

#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace morv {
namespace {

void fail_while_holding(GuardedLock<int>& lock) {
    try {
        // The guard lives inside the try block, so unwinding destroys it before the handler runs:
        // it started with 0 exceptions in flight and ends with 1, which breaks the lock.
        auto guard = lock.lock();
        *guard = 2;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

TEST(GuardedLock, GivesTheValueThroughTheGuard) {
    GuardedLock<std::string> lock("start");
    {
        auto guard = lock.lock();
        EXPECT_EQ(*guard, "start");
        guard->append("-next");
    }
    // The temporary guard holds the lock until the end of this statement.
    EXPECT_EQ(*lock.lock(), "start-next");
    EXPECT_FALSE(lock.broken());
}

TEST(GuardedLock, BreaksWhenItsHolderFails) {
    GuardedLock<int> lock(1);
    fail_while_holding(lock);
    EXPECT_TRUE(lock.broken());
    try {
        (void)lock.lock();
        FAIL() << "a broken lock was taken";
    } catch (const UnrecoverableError& error) {
        EXPECT_STREQ(error.what(), "lock poisoned");
    }
    // Broken for good, and for every thread.
    EXPECT_THROW((void)lock.lock(), UnrecoverableError);
    bool refused_elsewhere = false;
    // The refusal is caught inside the thread, since an exception that leaves a thread's function
    // ends the process. join() orders the write before the read, so a plain bool is enough.
    std::thread([&] {
        try {
            (void)lock.lock();
        } catch (const UnrecoverableError&) {
            refused_elsewhere = true;
        }
    }).join();
    EXPECT_TRUE(refused_elsewhere);
}

TEST(GuardedLock, AnExceptionHandledInsideDoesNotBreakIt) {
    GuardedLock<int> lock(0);
    {
        auto guard = lock.lock();
        try {
            // Thrown and caught within the guard's life, so the count is back at 0 when the guard
            // ends.
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
            *guard = 1;
        }
    }
    EXPECT_FALSE(lock.broken());
    EXPECT_EQ(*lock.lock(), 1);
}

// Takes and releases the lock while an exception unwinds past it.
struct LockOnUnwind {
    GuardedLock<int>& lock;
    // This guard starts and ends with 1 exception in flight; the count has not risen, so the lock
    // stays whole.
    ~LockOnUnwind() { *lock.lock() += 1; }
};

TEST(GuardedLock, AHolderThatStartsDuringUnwindingIsNotAFailure) {
    GuardedLock<int> lock(0);
    try {
        LockOnUnwind on_unwind{lock};
        throw std::runtime_error("unrelated failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.broken());
    EXPECT_EQ(*lock.lock(), 1);
}

TEST(GuardedLock, AMovedGuardBreaksOnlyThroughItsNewHolder) {
    GuardedLock<int> lock(0);
    {
        auto first = lock.lock();
        auto second = std::move(first);
        *second = 5;
    }
    EXPECT_FALSE(lock.broken());
    try {
        auto first = lock.lock();
        // The moved-from guard no longer owns the mutex, so its destructor skips the check; the
        // break comes from the second one.
        auto second = std::move(first);
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.broken());
}

TEST(BreakableMutex, BreaksWhenItsHolderFails) {
    BreakableMutex operation;
    { auto guard = operation.lock(); }
    EXPECT_FALSE(operation.broken());
    try {
        auto guard = operation.lock();
        throw std::logic_error("holder failed");
    } catch (const std::logic_error&) {
    }
    EXPECT_TRUE(operation.broken());
    EXPECT_THROW((void)operation.lock(), UnrecoverableError);
}

}  // namespace
}  // namespace morv
