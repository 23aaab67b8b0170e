/*
 * Turns a command's outcome into one call on its answer: a record or null resolves it, a failure's
 * message rejects it.
 */
#include "main/command_answer.h"

namespace morv {

void send_answer(CallAnswer& answer, StatusRecord record) { answer.resolve_json_text(std::move(record.json_text)); }

void send_answer(CallAnswer& answer, const Status& status) {
    if (status) return answer.resolve(nullptr);
    answer.reject(status.message());
}

}  // namespace morv
