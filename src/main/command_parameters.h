// The parameters that the commands declare, and their supply by the shell in the
// order of declaration. The calling window always comes first.
#pragma once

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "common/result.h"
#include "shell/app.h"
#include "shell/command_call.h"

namespace morv {

// The application handle; it is always there.
struct AppParameter {
    using Value = AppRef;
    static Result<Value> supply(const CommandCall& call) { return call.app; }
};

inline constexpr char kStateParameterName[] = "state";
inline constexpr char kAuthParameterName[] = "auth";

// A managed state of type T, registered during setup, under the parameter's name.
template <class T, const char* Name = kStateParameterName>
struct StateParameter {
    using Value = std::shared_ptr<T>;
    static Result<Value> supply(const CommandCall& call) { return supply_state<T>(call, call.app->states(), Name); }
};

// The JSON boolean under "enabled" in the call's arguments.
struct EnabledParameter {
    using Value = bool;
    static Result<Value> supply(const CommandCall& call) { return supply_bool(call, "enabled"); }
};

template <class... Parameters>
struct SuppliedParameters {
    WindowRef window;
    std::tuple<typename Parameters::Value...> values;
};

// The calling window, then each parameter in turn. The first one that cannot be
// supplied gives the shell's own error, and none after it is looked at.
template <class... Parameters>
Result<SuppliedParameters<Parameters...>> supply_parameters(const CommandCall& call) {
    Result<WindowRef> window = supply_window(call);
    if (!window) return window.failure();
    SuppliedParameters<Parameters...> supplied{std::move(*window), {}};
    std::optional<Failure> failure;
    auto supply_one = [&]<class Parameter>(Parameter, typename Parameter::Value& slot) {
        if (failure) return;
        Result<typename Parameter::Value> value = Parameter::supply(call);
        if (value) {
            slot = std::move(*value);
        } else {
            failure = value.failure();
        }
    };
    std::apply([&](auto&... slots) { (supply_one(Parameters{}, slots), ...); }, supplied.values);
    if (failure) return *failure;
    return supplied;
}

}  // namespace morv
