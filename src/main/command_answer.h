// How a command's outcome becomes its answer to the page.
#pragma once

#include <string>

#include "common/result.h"
#include "shell/command_call.h"

namespace morv {

// A status record as the compact JSON text of its own serialiser, members in their
// own order.
struct StatusRecord {
    std::string json_text;
};

// The record's JSON object.
void send_answer(CallAnswer& answer, StatusRecord record);

// An empty success as null, a message as a rejection with that message as a JSON string.
void send_answer(CallAnswer& answer, const Status& status);

}  // namespace morv
