#include "shell/command_call.h"

namespace morv {

Failure missing_parameter(const CommandCall& call, std::string_view parameter, std::string_view reason) {
    return fail("command `" + call.name + "` needs `" + std::string(parameter) + "`: " + std::string(reason));
}

Result<WindowRef> supply_window(const CommandCall& call) {
    if (call.window) return call.window;
    return missing_parameter(call, "window", "the caller is not the web view of a window");
}

Result<bool> supply_bool(const CommandCall& call, const std::string& key) {
    if (call.args.is_object()) {
        auto found = call.args.find(key);
        if (found != call.args.end() && found->is_boolean()) return found->get<bool>();
    }
    return missing_parameter(call, key, "missing or not a boolean");
}

}  // namespace morv
