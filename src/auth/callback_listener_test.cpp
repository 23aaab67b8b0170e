#include "auth/callback_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/callback_request.h"
#include "auth/loopback_test_client.h"
#include "common/manual_clock.h"
#include "released_memory.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::LoopbackTestClient;
using testing::port_refuses;

const std::string kState = "tBhjk84-Htww3qOAcr_RDUTRLvwVdeoTPKvl3N_xUac";
const std::string kCode = "79O8SOD1JAG76cb-IA3t9qXUbLpCA78GTV2sKfPr1_M";
constexpr std::string_view kCancelled = "Вход отменён или время ожидания истекло.";

// The real monotonic clock and real sleeps, with a jump the test can add. Once
// frozen, before the wait starts, the clock stands still but for the jumps: none
// of the wait's bounds then passes by itself, however slow the machine is.
class ShiftedClock final : public Clock {
public:
    Steady::time_point monotonic_now() override {
        return (frozen_at_ ? *frozen_at_ : Steady::now()) + Steady::duration(shift_.load());
    }
    std::uint64_t unix_now() override { return morv::unix_now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void jump(Steady::duration by) { shift_ += by.count(); }
    void freeze() { frozen_at_ = Steady::now(); }

private:
    std::atomic<Steady::rep> shift_{0};
    std::optional<Steady::time_point> frozen_at_;
};

class AwaitCallback : public ::testing::Test {
protected:
    void SetUp() override {
        auto bound = LoopbackListener::bind();
        ASSERT_TRUE(bound) << bound.message();
        ASSERT_TRUE(bound->set_nonblocking());
        port_ = bound->port();
        redirect_ = "http://127.0.0.1:" + std::to_string(port_) + "/callback";
        listener_.emplace(std::move(*bound));
    }

    std::string good_request(std::string_view head_end = "\r\n") const {
        return "GET /callback?state=" + kState + "&code=" + kCode + " HTTP/1.1\r\nHost: 127.0.0.1:" +
               std::to_string(port_) + "\r\n" + std::string(head_end);
    }

    // Runs the wait on a thread of its own, on the fixture's counter at generation 1.
    std::future<Result<SecretString>> start(Clock& clock) {
        return std::async(std::launch::async, [this, &clock, listener = std::move(*listener_)]() mutable {
            return await_callback(attempt_, clock, std::move(listener), redirect_, kState, 1);
        });
    }

    // The wait's result; a wait that does not end within `bound` is a failure and is cancelled.
    Result<SecretString> finish(std::future<Result<SecretString>>& waiting, Steady::duration bound = 5s) {
        if (waiting.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "the wait did not end";
            ++attempt_;
            clock_.jump(120s);
        }
        return waiting.get();
    }

    // The wait ended with the browser's code.
    void expect_the_code(std::future<Result<SecretString>>& waiting) {
        Result<SecretString> result = finish(waiting);
        ASSERT_TRUE(result) << result.message();
        EXPECT_EQ(result->view(), kCode);
    }

    static bool still_waiting(std::future<Result<SecretString>>& waiting) {
        return waiting.wait_for(0s) == std::future_status::timeout;
    }

    // A client trickles a request one byte a second; `stop` then ends the wait
    // while that connection is being read. The clock stands still, so the
    // connection's 2 seconds never pass: only the stop can end the wait.
    void expect_stopped_while_reading(const std::function<void()>& stop) {
        clock_.freeze();
        auto waiting = start(clock_);
        LoopbackTestClient client(port_);
        ASSERT_TRUE(client.connected());
        const std::string request = good_request();
        std::jthread trickle([&client, &request](std::stop_token stopping) {
            for (const char byte : request) {
                if (!client.send(std::string_view(&byte, 1))) return;
                for (int tick = 0; tick < 20 && !stopping.stop_requested(); ++tick) std::this_thread::sleep_for(50ms);
                if (stopping.stop_requested()) return;
            }
        });

        std::this_thread::sleep_for(500ms);  // time to accept it
        ASSERT_TRUE(still_waiting(waiting));
        stop();
        const bool ended = waiting.wait_for(5s) == std::future_status::ready;
        trickle.request_stop();
        EXPECT_TRUE(ended);
        Result<SecretString> result = finish(waiting);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), kCancelled);
        EXPECT_EQ(client.receive_all(), "");  // closed without an answer
        EXPECT_TRUE(port_refuses(port_));
    }

    std::atomic<std::uint64_t> attempt_{1};
    ShiftedClock clock_;
    std::optional<LoopbackListener> listener_;
    std::uint16_t port_ = 0;
    std::string redirect_;
};

TEST_F(AwaitCallback, AnswersARefusedRequestAndAcceptsTheNextOnANewConnection) {
    auto waiting = start(clock_);
    {
        LoopbackTestClient client(port_);
        std::string short_code = good_request();
        short_code.erase(short_code.find(kCode), 1);
        ASSERT_TRUE(client.send(short_code));
        EXPECT_EQ(client.receive_all(), callback_answer(false));
    }
    {
        LoopbackTestClient client(port_);
        ASSERT_TRUE(client.send("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n"));
        EXPECT_EQ(client.receive_all(), callback_answer(false));
    }
    EXPECT_TRUE(still_waiting(waiting));
    {
        LoopbackTestClient client(port_);
        ASSERT_TRUE(client.send(good_request()));
        EXPECT_EQ(client.receive_all(), callback_answer(true));
    }
    expect_the_code(waiting);
    EXPECT_TRUE(port_refuses(port_));
}

// A connection is read for 2 seconds in all from its accept, however its bytes
// trickle in (one every half second here, for ten seconds); what arrived by then
// is judged, and the wait goes on.
TEST_F(AwaitCallback, CutsOffAClientTwoSecondsAfterItsAcceptAndWaitsOn) {
    auto waiting = start(clock_);
    for (const bool trickles : {false, true}) {
        LoopbackTestClient client(port_);
        ASSERT_TRUE(client.connected());
        const auto connected_at = Steady::now();
        std::jthread trickle([&client, trickles](std::stop_token stopping) {
            for (int tick = 0; trickles && tick < 200 && !stopping.stop_requested(); ++tick) {
                if (tick % 10 == 0 && !client.send("G")) return;
                std::this_thread::sleep_for(50ms);
            }
        });
        EXPECT_EQ(client.receive_all(), callback_answer(false)) << trickles;
        const auto held = Steady::now() - connected_at;
        EXPECT_GE(held, 1900ms) << trickles;
        EXPECT_LT(held, 6s) << trickles;  // ten seconds when every byte renews the bound
    }
    {
        // The head never ends: judged on what arrived once the bound passes.
        LoopbackTestClient unfinished(port_);
        ASSERT_TRUE(unfinished.send(good_request("")));
        EXPECT_EQ(unfinished.receive_all(), callback_answer(true));
    }
    expect_the_code(waiting);
}

// A local client still sending its request does not hold the browser's, which
// connected after it: that is served while the first is still being read, so
// the first never reaches the end of its 2 seconds and is closed unanswered.
TEST_F(AwaitCallback, AClientBeingReadDoesNotHoldTheBrowsersRequest) {
    auto waiting = start(clock_);
    LoopbackTestClient slow(port_);
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send("GET /call"));
    LoopbackTestClient browser(port_);
    ASSERT_TRUE(browser.send(good_request()));
    EXPECT_EQ(browser.receive_all(), callback_answer(true));
    EXPECT_EQ(slow.receive_all(), "");
    expect_the_code(waiting);
}

// A local process opens a connection every 10 ms for the whole wait and sends
// nothing on any. Once it has opened more connections than the listener has
// places, the browser's request is still served. The clock stands still: no idle
// connection is ever cut off by its 2 seconds, so a listener that served one
// connection at a time would never come to the browser's.
TEST_F(AwaitCallback, ServesTheBrowserWhileAnotherClientOpensAnIdleConnectionEvery10Ms) {
    clock_.freeze();
    auto waiting = start(clock_);
    std::atomic<int> opened{0};
    std::jthread flood([port = port_, &opened](std::stop_token stopping) {
        std::deque<UniqueFd> open;  // each stays open until the listener has closed it
        while (!stopping.stop_requested()) {
            UniqueFd connection = testing::connect_loopback(port);
            if (connection.is_open()) {
                open.push_back(std::move(connection));
                ++opened;
            }
            while (!open.empty() && testing::answered_or_closed(open.front())) open.pop_front();
            std::this_thread::sleep_for(10ms);
        }
    });
    for (int tick = 0; tick < 6000 && opened.load() < 300; ++tick) std::this_thread::sleep_for(10ms);
    ASSERT_GE(opened.load(), 300) << "the listener left its queue full";

    LoopbackTestClient browser(port_);
    ASSERT_TRUE(browser.send(good_request()));
    EXPECT_EQ(browser.receive_all(), callback_answer(true));
    expect_the_code(waiting);
}

// 300 idle connections at once: the listener reads 256 together, and each
// newcomer beyond that takes the place of the one idle longest, which is closed
// unanswered. The others are judged when their 2 seconds end, and the wait goes on.
TEST_F(AwaitCallback, ClosesTheConnectionIdleLongestWhenAllPlacesAreTaken) {
    constexpr std::size_t kCrowd = 300;
    constexpr std::size_t kPlaces = 256;
    auto waiting = start(clock_);
    std::vector<LoopbackTestClient> crowd;
    for (std::size_t i = 0; i < kCrowd; ++i) {
        crowd.emplace_back(port_);
        ASSERT_TRUE(crowd.back().connected()) << i;
    }
    for (std::size_t i = 0; i < kCrowd; ++i) {
        EXPECT_EQ(crowd[i].receive_all(), i < kCrowd - kPlaces ? "" : callback_answer(false)) << i;
    }
    EXPECT_TRUE(still_waiting(waiting));
    LoopbackTestClient browser(port_);
    ASSERT_TRUE(browser.send(good_request()));
    EXPECT_EQ(browser.receive_all(), callback_answer(true));
    expect_the_code(waiting);
}

// The request read from the socket leaves the code in no heap block given back.
TEST_F(AwaitCallback, LeavesNoCopyOfTheCodeInReleasedMemory) {
    const std::string request = good_request();
    const std::string refused = "GET /callback?state=x&code=" + kCode + " HTTP/1.1\r\n\r\n";
    testing::ReleasedMemoryWatch watch{kCode};
    {
        auto waiting = start(clock_);
        for (const std::string* text : {&refused, &request}) {
            LoopbackTestClient client(port_);
            ASSERT_TRUE(client.send(*text));
            EXPECT_EQ(client.receive_all(), callback_answer(text == &request));
        }
        Result<SecretString> result = finish(waiting);
        ASSERT_TRUE(result) << result.message();
        EXPECT_EQ(result->view(), kCode);
    }
    EXPECT_GT(watch.blocks_released(), 0);
    EXPECT_EQ(watch.blocks_holding_a_secret(), 0);
}

// The clock stands still: the request is judged on its full buffer, as its
// 2 seconds never pass.
TEST_F(AwaitCallback, JudgesAFullBufferWithoutWaitingForMore) {
    clock_.freeze();
    auto waiting = start(clock_);
    std::string request = good_request("X-Pad: ");
    request.resize(8192, 'a');
    LoopbackTestClient client(port_);
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(client.receive_all(), callback_answer(true));
    expect_the_code(waiting);
}

TEST_F(AwaitCallback, ReadsAHeadOfUpTo8192BytesWhole) {
    auto waiting = start(clock_);
    // The Host line comes after 8000 bytes of another header.
    const std::string request = "GET /callback?state=" + kState + "&code=" + kCode + " HTTP/1.1\r\nX-Pad: " +
                                std::string(8000, 'a') + "\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    ASSERT_LE(request.size(), 8192u);
    LoopbackTestClient client(port_);
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(client.receive_all(), callback_answer(true));
    expect_the_code(waiting);
}

// The clock stands still: only the newer attempt can end the wait.
TEST_F(AwaitCallback, NewerAttemptStopsTheWaitAtItsNextPass) {
    clock_.freeze();
    auto waiting = start(clock_);
    std::this_thread::sleep_for(300ms);
    ++attempt_;
    Result<SecretString> result = finish(waiting);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), kCancelled);
    EXPECT_TRUE(port_refuses(port_));
}

TEST_F(AwaitCallback, NewerAttemptStopsTheWaitWhileASlowClientIsRead) {
    expect_stopped_while_reading([this] { ++attempt_; });
}

TEST_F(AwaitCallback, DeadlineStopsTheWaitWhileASlowClientIsRead) {
    expect_stopped_while_reading([this] { clock_.jump(120s); });
}

TEST_F(AwaitCallback, GivesUpAfter120SecondsOfTheAuthClock) {
    ManualClock clock;
    auto auth = new_auth("/nonexistent/signed-out", AuthConfig{"https://localhost:18443", "", &clock});
    ASSERT_TRUE(auth) << auth.message();
    const std::uint64_t generation = new_generation(**auth);

    Result<SecretString> result = await_callback(**auth, std::move(*listener_), redirect_, kState, generation);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), kCancelled);
    EXPECT_EQ(clock.sleeps(), 1200u);  // 100 ms between empty accepts
    EXPECT_TRUE(port_refuses(port_));
}

TEST_F(AwaitCallback, EndsWhenTheListenerIsBroken) {
    ManualClock clock;
    listener_->close();
    Result<SecretString> result = await_callback(attempt_, clock, std::move(*listener_), redirect_, kState, 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), "Callback входа закрыт.");
    EXPECT_EQ(clock.sleeps(), 0u);
}

}  // namespace
}  // namespace morv
