#include "main/startup_thread.h"

#include <pthread.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/unrecoverable.h"

namespace morv {
namespace {

constexpr std::size_t kEightMiB = 8'388'608;

TEST(StartupThread, RunsTheContextCreationWithItsStackSizeAndNameAndWaitsForIt) {
    std::size_t stack_size = 0;
    std::string name;
    bool same_thread = true;
    const pthread_t caller = pthread_self();
    Result<ThreadEnd> ended = run_startup_thread(kContextThreadName, kContextThreadStack, [&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&attributes, &stack_size), 0);
        pthread_attr_destroy(&attributes);
        char buffer[16] = {};
        ASSERT_EQ(pthread_getname_np(pthread_self(), buffer, sizeof buffer), 0);
        name = buffer;
        same_thread = pthread_equal(caller, pthread_self()) != 0;
    });
    ASSERT_TRUE(ended.ok()) << ended.message();
    EXPECT_EQ(*ended, ThreadEnd::finished);
    EXPECT_GE(stack_size, kEightMiB);
    EXPECT_EQ(name, "create-app-ctx");
    EXPECT_FALSE(same_thread);
}

TEST(StartupThread, AnExceptionEndsTheThreadAbnormally) {
    for (int kind = 0; kind < 2; ++kind) {
        Result<ThreadEnd> ended = run_startup_thread("failing", kEightMiB, [kind] {
            if (kind == 0) unrecoverable("a compiled-in value does not parse");
            throw std::runtime_error("other");
        });
        ASSERT_TRUE(ended.ok());
        EXPECT_EQ(*ended, ThreadEnd::ended_abnormally);
    }
}

TEST(StartupThread, AThreadThatCannotStartGivesTheSystemsErrorAndRunsNothing) {
    bool ran = false;
    // Larger than the whole address space of a process.
    Result<ThreadEnd> ended = run_startup_thread("too-large", std::size_t{1} << 52, [&] { ran = true; });
    ASSERT_FALSE(ended.ok());
    EXPECT_FALSE(ended.message().empty());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace morv
