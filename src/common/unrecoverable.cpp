/*
 * Turns a message into a thrown UnrecoverableError, so the call does not return.
 */
#include "common/unrecoverable.h"

namespace morv {

void unrecoverable(std::string what) { throw UnrecoverableError(what); }

}  // namespace morv
