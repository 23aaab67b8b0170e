// The managed-state store: values registered once by type during setup and
// shared by commands and threads for the life of the process.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "common/unrecoverable.h"

namespace morv {

class ManagedStates {
public:
    // Registers the state; a second registration of the same type is ignored and returns false.
    template <class T>
    bool add(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
    }

    // The registered state, or null when none of that type is registered.
    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        auto found = states_.find(std::type_index(typeid(T)));
        if (found == states_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(found->second);
    }

    // The registered state; a state that was never registered is a broken invariant.
    template <class T>
    std::shared_ptr<T> get() const {
        auto state = try_get<T>();
        if (!state) unrecoverable("no state of the requested type was registered");
        return state;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> states_;
};

}  // namespace morv
