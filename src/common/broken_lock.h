// Locks that break when their holder fails. A holder fails when an exception
// escapes while it holds the lock; the lock is then broken for good, and every
// later lock() is an unrecoverable error ("lock poisoned").
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "common/unrecoverable.h"

namespace morv {

// A lock without data, such as an operation lock.
class BreakableMutex {
public:
    class [[nodiscard]] Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;

        ~Guard() {
            if (hold_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
                owner_->broken_.store(true);
            }
        }

    private:
        friend class BreakableMutex;
        explicit Guard(BreakableMutex& owner)
            : owner_(&owner), hold_(owner.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {}

        BreakableMutex* owner_;
        std::unique_lock<std::mutex> hold_;
        int exceptions_at_start_;
    };

    Guard lock() {
        Guard guard(*this);
        if (broken_.load()) unrecoverable("lock poisoned");
        return guard;
    }

    bool broken() const noexcept { return broken_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
};

// A lock that guards a value; the value is reached only through a guard.
template <class T>
class GuardedLock {
public:
    class [[nodiscard]] Guard {
    public:
        T& operator*() const noexcept { return *value_; }
        T* operator->() const noexcept { return value_; }

    private:
        friend class GuardedLock;
        Guard(BreakableMutex::Guard hold, T& value) : hold_(std::move(hold)), value_(&value) {}

        BreakableMutex::Guard hold_;
        T* value_;
    };

    template <class... Args>
    explicit GuardedLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guard lock() { return Guard(mutex_.lock(), value_); }

    bool broken() const noexcept { return mutex_.broken(); }

private:
    BreakableMutex mutex_;
    T value_;
};

}  // namespace morv
