// Success with a value, or a failure that carries a user-facing message.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace morv {

// Carries either a value or an error message as a function's return value. The constructors
// convert implicitly, so a function can return its value or the result of fail() directly. Callers
// test ok() first and then read the value or the message.
struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // On a failure this throws std::bad_variant_access, as message() does on a success.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& message() const { return std::get<1>(state_).message; }
    Failure failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Call this only when ok() is false: on a success the optional is empty, and reading through
    // it is undefined behaviour.
    const std::string& message() const { return failure_->message; }
    Failure failure() const { return *failure_; }

private:
    // Empty means success, so a default-constructed Status is a success.
    std::optional<Failure> failure_;
};

using Status = Result<void>;

inline Status success() { return {}; }

}  // namespace morv
