#include "shell/testing/answer_probe.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shell/testing/fake_app.h"

namespace morv::testing {
namespace {

using namespace std::chrono_literals;

CommandCall call_named(std::string name, AppRef app) {
    CommandCall call;
    call.name = std::move(name);
    call.app = std::move(app);
    return call;
}

TEST(AnswerProbe, KeepsOnlyTheFirstAnswer) {
    AnswerProbe probe;
    EXPECT_FALSE(probe.outcome().has_value());
    probe.answer()->reject("Недопустимый источник.");
    probe.answer()->resolve(nullptr);
    std::optional<CallOutcome> outcome = probe.wait_for_answer(1s);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->resolved);
    EXPECT_EQ(outcome->value, "Недопустимый источник.");
}

TEST(AnswerProbe, WaitsForAnAnswerFromAnotherThreadOrGivesUp) {
    AnswerProbe probe;
    EXPECT_FALSE(probe.wait_for_answer(10ms).has_value());
    std::thread answering([answer = probe.answer()] {
        std::this_thread::sleep_for(20ms);
        answer->resolve({{"phase", "signed_out"}});
    });
    std::optional<CallOutcome> outcome = probe.wait_for_answer(10s);
    answering.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->resolved);
    EXPECT_EQ(outcome->value["phase"], "signed_out");
}

TEST(DispatchAndWait, WaitsForALongCommandAnsweredOnTheRuntime) {
    auto app = std::make_shared<FakeApp>();
    CommandDispatcher dispatcher = [](CommandCall call) {
        if (call.name != "native_login") return false;
        call.app->runtime().spawn([call = std::move(call)]() mutable {
            call.app->runtime().spawn_on_blocking_pool([] { return success(); },
                                               [answer = call.answer](std::optional<Status> status) {
                                                   if (status && status->ok()) answer->resolve(nullptr);
                                               });
        });
        return true;
    };

    DispatchedCall login = dispatch_and_wait(dispatcher, call_named("native_login", app));
    EXPECT_TRUE(login.handled);
    ASSERT_TRUE(login.outcome.has_value());
    EXPECT_TRUE(login.outcome->resolved);
    EXPECT_TRUE(login.outcome->value.is_null());

    DispatchedCall unknown = dispatch_and_wait(dispatcher, call_named("nothing", app));
    EXPECT_FALSE(unknown.handled);
    EXPECT_FALSE(unknown.outcome.has_value());
}

}  // namespace
}  // namespace morv::testing
