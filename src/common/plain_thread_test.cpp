#include "common/plain_thread.h"

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/unrecoverable.h"

namespace morv {
namespace {

// Reports when the thread has let go of its body, which happens only after
// the body has ended and whatever escaped it has been dealt with.
struct SignalOnRelease {
    std::promise<void> released;
    ~SignalOnRelease() { released.set_value(); }
};

TEST(SpawnPlainThread, RunsTheBodyOnAnotherThread) {
    std::promise<std::thread::id> ran;
    auto id = ran.get_future();
    spawn_plain_thread([&ran] { ran.set_value(std::this_thread::get_id()); });
    EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(SpawnPlainThread, AnEscapingErrorEndsOnlyThatThread) {
    const std::function<void()> failing_bodies[] = {
        [] { unrecoverable("lock poisoned"); },
        [] { throw std::runtime_error("plain failure"); },
        [] { throw 42; },
    };
    for (const auto& fail : failing_bodies) {
        auto signal = std::make_shared<SignalOnRelease>();
        auto released = signal->released.get_future();
        testing::internal::CaptureStderr();
        spawn_plain_thread([fail, signal = std::move(signal)] { fail(); });
        released.get();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("thread ended"), std::string::npos);
    }
}

}  // namespace
}  // namespace morv
