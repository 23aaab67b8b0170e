#include "shell/testing/failure_switches.h"

#include <stdexcept>
#include <utility>

namespace morv::testing {

FailureSwitches::FailureSwitches(std::initializer_list<std::string_view> operations)
    : operations_(operations.begin(), operations.end()) {}

void FailureSwitches::check_known(std::string_view operation) const {
    if (!operations_.contains(operation)) {
        throw std::invalid_argument("no operation `" + std::string(operation) + "` can be made to fail");
    }
}

void FailureSwitches::fail(std::string_view operation, std::string message) {
    check_known(operation);
    if (message.empty()) message = std::string(operation) + " failed";
    std::lock_guard lock(mutex_);
    failing_.insert_or_assign(std::string(operation), std::move(message));
}

void FailureSwitches::succeed(std::string_view operation) {
    check_known(operation);
    std::lock_guard lock(mutex_);
    if (auto found = failing_.find(operation); found != failing_.end()) failing_.erase(found);
}

std::optional<std::string> FailureSwitches::failure_of(std::string_view operation) const {
    check_known(operation);
    std::lock_guard lock(mutex_);
    auto found = failing_.find(operation);
    if (found == failing_.end()) return std::nullopt;
    return found->second;
}

}  // namespace morv::testing
