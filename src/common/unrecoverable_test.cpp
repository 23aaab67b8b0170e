/*
 * Checks that the call throws UnrecoverableError with its message intact.
 */
#include "common/unrecoverable.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(Unrecoverable, ThrowsTheErrorWithItsText) {
    try {
        unrecoverable("failed to spawn thread");
        // Reached only if the call returns instead of throwing.
        FAIL() << "unrecoverable returned";
    } catch (const UnrecoverableError& error) {
        EXPECT_STREQ(error.what(), "failed to spawn thread");
    }
}

}  // namespace
}  // namespace morv
