/*
 * Checks the system clocks against time() and a short real sleep, then fixes how the manual clock
 * behaves. On the manual clock, sleeping and advancing move wall and monotonic time together,
 * while set_wall moves only the wall. The steps within a test build on each other, so changing one
 * shifts the later expected values.
 */
#include "common/clock.h"

#include <ctime>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/manual_clock.h"

namespace morv {
namespace {

using namespace std::chrono_literals;

TEST(UnixSeconds, WholeSecondsAndZeroBeforeTheEpoch) {
    EXPECT_EQ(unix_seconds(0s), 0u);
    EXPECT_EQ(unix_seconds(1999ms), 1u);
    EXPECT_EQ(unix_seconds(1'700'000'000s), 1'700'000'000u);
    EXPECT_EQ(unix_seconds(-1ns), 0u);
    // Unlike -1 ns, which truncates to 0, this stays negative after the cast and needs the
    // explicit check.
    EXPECT_EQ(unix_seconds(-86'400s), 0u);
}

TEST(UnixNow, ReadsTheWallClock) {
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    const std::uint64_t now = unix_now();
    const std::uint64_t through_clock = system_clock().unix_now();
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    // The readings were taken in this order, so each one bounds the next.
    EXPECT_LE(before, now);
    EXPECT_LE(now, through_clock);
    EXPECT_LE(through_clock, after + 1);  // time() may read a coarser clock
}

TEST(SystemClock, MonotonicTimeDoesNotGoBack) {
    Clock& clock = system_clock();
    const auto first = clock.monotonic_now();
    clock.sleep_for(1ms);
    EXPECT_GE(clock.monotonic_now() - first, 1ms);
}

TEST(ManualClock, MovesOnlyWhenToldOrSleeping) {
    ManualClock clock(1'000);
    const auto start = clock.monotonic_now();
    EXPECT_EQ(clock.unix_now(), 1'000u);
    EXPECT_EQ(clock.monotonic_now(), start);

    clock.sleep_for(5'000ms);
    EXPECT_EQ(clock.unix_now(), 1'005u);
    EXPECT_EQ(clock.monotonic_now() - start, 5'000ms);
    EXPECT_EQ(clock.sleeps(), 1u);

    // Wall time is now 1005.5 s and still reads 1005; the second half makes it 1006.
    clock.advance(500ms);
    EXPECT_EQ(clock.unix_now(), 1'005u);
    clock.advance(500ms);
    EXPECT_EQ(clock.unix_now(), 1'006u);

    clock.set_wall(-3s);
    EXPECT_EQ(clock.unix_now(), 0u);
    // 5000 ms of sleep and two advances of 500 ms; the wall shift adds nothing.
    EXPECT_EQ(clock.monotonic_now() - start, 6'000ms);
}

TEST(ManualClock, SleepHookCanShiftTheWallClockOrStopALoop) {
    ManualClock clock(100);
    int rounds = 0;
    clock.set_on_sleep([&](std::chrono::milliseconds slept) {
        EXPECT_EQ(slept, 5'000ms);
        // The third round reads exactly 1000, so the sleep's own 5 s must not be added after the
        // hook has set the wall.
        if (++rounds == 2) clock.set_wall(1'000s);
        if (rounds == 3) throw std::runtime_error("stop");
    });
    std::uint64_t last = 0;
    EXPECT_THROW(
        for (;;) {
            last = clock.unix_now();
            clock.sleep_for(5'000ms);
        },
        std::runtime_error);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(last, 1'000u);
}

}  // namespace
}  // namespace morv
