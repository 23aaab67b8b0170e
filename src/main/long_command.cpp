/*
 * Turns the outcome of a finished job into the one answer its caller gets.
 */
#include "main/long_command.h"

#include <string>

namespace morv {

void answer_job_outcome(CallAnswer& answer, const std::optional<Status>& outcome,
                        std::string_view task_failure_text) {
    if (!outcome) return answer.reject(std::string(task_failure_text));
    send_answer(answer, *outcome);
}

}  // namespace morv
