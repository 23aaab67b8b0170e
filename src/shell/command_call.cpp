#include "shell/command_call.h"

namespace morv {

Result<WindowRef> supply_window(const CommandCall& call) {
    if (call.window) return call.window;
    return fail("invalid args `window` for command `" + call.name +
                "`: the calling web view is not the web view of a window");
}

Result<bool> supply_bool(const CommandCall& call, const std::string& key) {
    if (call.args.is_object()) {
        auto found = call.args.find(key);
        if (found != call.args.end() && found->is_boolean()) return found->get<bool>();
    }
    return fail("invalid args `" + key + "` for command `" + call.name + "`: missing or not a boolean");
}

}  // namespace morv
