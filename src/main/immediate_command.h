// Immediate commands: they run to completion on the thread that delivers the call
// and answer before the dispatcher returns.
#pragma once

#include <tuple>

#include "main/command_answer.h"
#include "main/command_parameters.h"
#include "main/trusted_caller.h"
#include "shell/command_call.h"

namespace morv {

// Supplies the window and the parameters, runs the trusted-caller check on the
// window, then the operation with the parameters' values, and answers. The
// operation returns a StatusRecord or a Status.
template <class... Parameters, class Operation>
void run_immediate_command(const CommandCall& call, Operation operation) {
    auto supplied = supply_parameters<Parameters...>(call);
    if (!supplied) return send_answer(*call.answer, Status(supplied.failure()));
    if (Status trusted = ensure_trusted_caller(*supplied->window); !trusted) {
        return send_answer(*call.answer, trusted);
    }
    send_answer(*call.answer, std::apply(operation, std::move(supplied->values)));
}

}  // namespace morv
