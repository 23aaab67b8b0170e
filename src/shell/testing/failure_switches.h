// The operations that a test has told a fake to fail, each with its message.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morv::testing {

class FailureSwitches {
public:
    // The names of the operations that can be made to fail.
    FailureSwitches(std::initializer_list<std::string_view> operations);

    // From now on the operation fails with the message, or with "<operation> failed"
    // when none is given. A name that is not one of the operations throws
    // std::invalid_argument, so that a misspelt switch does not pass unnoticed.
    void fail(std::string_view operation, std::string message = {});
    void succeed(std::string_view operation);

    // The message the operation is to fail with, or nothing when it is to succeed.
    std::optional<std::string> failure_of(std::string_view operation) const;

private:
    void check_known(std::string_view operation) const;

    const std::set<std::string, std::less<>> operations_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> failing_;
};

}  // namespace morv::testing
