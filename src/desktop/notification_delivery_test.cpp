/*
 * Checks the delivery rules against a fake shell and a manual clock: the setting, the 60-second
 * suppression, the queue limit, refused shows, concurrent senders and the focus check.
 * DeliveryTest holds one enabled state and reads its fields back, and FocusCheckTest adds a table
 * of window setups to it. Time stands still unless a test advances the clock, so keys sent in a
 * row all count as recent.
 */
#include "desktop/notification_delivery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/manual_clock.h"
#include "shell/testing/fake_app.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::FakeWindow;

// The texts are spelled out here rather than taken from the header, so a changed wording there
// fails these tests.
constexpr std::string_view kTitle = "MORV · Desktop QA";
constexpr std::string_view kInitial = "Доставка зависит от настроек уведомлений и фокусирования ОС.";
constexpr std::string_view kHandedOver = "Уведомление передано ОС. Показ баннера не подтверждён.";
constexpr std::string_view kSuppressed = "Повтор события подавлен на 60 секунд.";
constexpr std::string_view kTestBody = "Тестовое уведомление MORV. Биржевые операции не выполнялись.";
constexpr std::string_view kSessionLost = "Сессия завершена. Кабинет закрыт. Откройте MORV и войдите заново.";

// An enabled state on a manual clock; the settings file is never touched here.
class DeliveryTest : public ::testing::Test {
protected:
    // Passes false for the focus rule, so only the setting and the repeat check can stop it.
    Status send(std::string_view key) { return send_notification(state, app, key, "Текст", false); }

    std::uint64_t submitted() { return state.lock()->submitted; }
    std::string message() { return state.lock()->message; }
    std::vector<std::string> recent_keys() {
        std::vector<std::string> keys;
        for (const auto& entry : state.lock()->recent) keys.push_back(entry.key);
        return keys;
    }
    // Counts requests to show, including refused ones; delivered() leaves those out.
    std::size_t shown_count() { return app.notifications().requests().size(); }

    ManualClock clock;
    FakeApp app;
    // Declared after the clock because its initializer takes a reference to it.
    NotificationState state{"/nonexistent/notifications", true, clock};
};

TEST_F(DeliveryTest, DeliveryCarriesTitleAndBodyAndIsCounted) {
    ASSERT_TRUE(send_test_notification(state, app));
    const auto delivered = app.notifications().delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].title, kTitle);
    EXPECT_EQ(delivered[0].body, kTestBody);
    // The size is in UTF-8 bytes: 48 Cyrillic letters at two bytes each plus 12 ASCII characters
    // make 108.
    EXPECT_EQ(kTestBody.size(), 108u);
    EXPECT_EQ(submitted(), 1u);
    EXPECT_EQ(message(), kHandedOver);
    EXPECT_EQ(recent_keys(), std::vector<std::string>{"qa-test"});
}

// The key "qa-test" is already in the queue, so a repeat check that ran first would answer
// success. The refusal proves that the setting is tested before it, and "other" covers a key not
// yet seen.
TEST_F(DeliveryTest, SettingOffRefusesBeforeTheRepeatCheck) {
    ASSERT_TRUE(send("qa-test"));
    state.lock()->enabled = false;
    // A marker text, to show that a refusal leaves the message alone.
    state.lock()->message = "прежний текст";

    for (std::string_view key : {"qa-test", "other"}) {
        Status refused = send(key);
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.message(), "Сначала включите уведомления.");
    }
    EXPECT_EQ(message(), "прежний текст");
    EXPECT_EQ(submitted(), 1u);
    EXPECT_EQ(shown_count(), 1u);
    EXPECT_EQ(recent_keys(), std::vector<std::string>{"qa-test"});
}

TEST_F(DeliveryTest, TwoTestsTenSecondsApartShowOneAndSuppressTheOther) {
    ASSERT_TRUE(send_test_notification(state, app));
    EXPECT_EQ(submitted(), 1u);
    EXPECT_EQ(message(), kHandedOver);

    clock.advance(10s);
    ASSERT_TRUE(send_test_notification(state, app));
    EXPECT_EQ(submitted(), 1u);
    EXPECT_EQ(message(), kSuppressed);
    EXPECT_EQ(shown_count(), 1u);
}

// The last row is the telling one: repeats at 20 s, 40 s and 59.999 s are suppressed without
// renewing the entry, so the send at 60 s goes through. Had they renewed it, the entry would be 1
// ms old by then.
TEST_F(DeliveryTest, SuppressionRunsSixtySecondsFromTheDeliveryLetThrough) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> repeats;  // offsets from the delivery, in order
        std::chrono::milliseconds last;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"59.9 s later", {}, 59'900ms, false},
        {"60 s later", {}, 60s, true},
        {"61 s later", {}, 61s, true},
        {"60 s later with repeats between", {20s, 40s, 59'999ms}, 60s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own clock, shell and state, so no key carries over to the next.
        ManualClock case_clock;
        FakeApp case_app;
        NotificationState case_state("/nonexistent/notifications", true, case_clock);
        std::chrono::milliseconds elapsed{0};
        auto send_at = [&](std::chrono::milliseconds offset) {
            // The clock takes steps, not absolute times: going from offset 20 s to 40 s advances
            // it by 20 s. Offsets must therefore not decrease.
            case_clock.advance(offset - elapsed);
            elapsed = offset;
            return send_notification(case_state, case_app, "qa-test", "Текст", false);
        };
        ASSERT_TRUE(send_at(0ms));
        // Suppressed repeats also return success, so the count and the message below tell the
        // outcomes apart.
        for (auto repeat : c.repeats) ASSERT_TRUE(send_at(repeat));
        ASSERT_TRUE(send_at(c.last));
        EXPECT_EQ(case_app.notifications().delivered().size(), c.shown ? 2u : 1u);
        EXPECT_EQ(case_state.lock()->message, c.shown ? kHandedOver : kSuppressed);
    }
}

TEST_F(DeliveryTest, EntryStampedLaterThanNowCountsAsFresh) {
    clock.advance(1h);
    const auto now = clock.monotonic_now();
    // An age of minus 10 minutes is below 60 seconds, so this entry stays and suppresses the send.
    // The entry behind it is exactly 60 seconds old and must go, which also shows that expiry
    // looks past a fresh entry at the front.
    state.lock()->recent.push_back({"qa-test", now + 10min});
    state.lock()->recent.push_back({"old", now - 60s});

    ASSERT_TRUE(send("qa-test"));
    EXPECT_EQ(message(), kSuppressed);
    EXPECT_EQ(recent_keys(), std::vector<std::string>{"qa-test"});
    EXPECT_EQ(shown_count(), 0u);
}

TEST_F(DeliveryTest, SixtyFifthDistinctKeyEvictsTheFirst) {
    // Keys 0 to 63 fill the queue; key-64 finds 64 entries and pushes out key-0. The clock stands
    // still, so none of them leaves by age.
    for (int i = 0; i < 65; ++i) ASSERT_TRUE(send("key-" + std::to_string(i)));
    auto keys = recent_keys();
    ASSERT_EQ(keys.size(), 64u);
    EXPECT_EQ(keys.front(), "key-1");
    EXPECT_EQ(keys.back(), "key-64");
    EXPECT_EQ(shown_count(), 65u);

    // A suppressed repeat returns before the limit is applied, so it evicts nothing.
    ASSERT_TRUE(send("key-64"));
    EXPECT_EQ(message(), kSuppressed);
    // Having been evicted, key-0 counts as new although no time has passed. Its entry pushes out
    // key-1, which leaves key-2 at the front.
    ASSERT_TRUE(send("key-0"));
    EXPECT_EQ(message(), kHandedOver);
    EXPECT_EQ(shown_count(), 66u);
    keys = recent_keys();
    EXPECT_EQ(keys.front(), "key-2");
    EXPECT_EQ(keys.back(), "key-0");
}

TEST_F(DeliveryTest, RefusedShowForgetsTheKeySoAnImmediateRetryGoesThrough) {
    // This earlier delivery supplies the message, the count and the entry that the refusal must
    // leave as they are.
    ASSERT_TRUE(send("other"));
    app.notifications().fail("show", "служба не приняла");

    Status refused = send_test_notification(state, app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "Не удалось передать уведомление ОС.");
    EXPECT_EQ(message(), kHandedOver);
    EXPECT_EQ(submitted(), 1u);
    EXPECT_EQ(recent_keys(), std::vector<std::string>{"other"});

    app.notifications().succeed("show");
    // Sent without advancing the clock: it passes only because the refusal removed the key.
    ASSERT_TRUE(send_test_notification(state, app));
    EXPECT_EQ(submitted(), 2u);
    // The three requests are "other", the refused one and the retry; two of them were delivered.
    EXPECT_EQ(app.notifications().requests().size(), 3u);
    EXPECT_EQ(app.notifications().delivered().size(), 2u);
}

// Eight threads make 400 sends of one key. The repeat check and the entry of the key happen under
// the same lock, so one sender gets through, and with the clock standing still the entry never
// expires.
TEST_F(DeliveryTest, ConcurrentSendsOfOneKeyDeliverItOnce) {
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i) {
        senders.emplace_back([this] {
            for (int round = 0; round < 50; ++round) (void)send("qa-test");
        });
    }
    // The counts are read only after all senders have finished.
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(shown_count(), 1u);
    EXPECT_EQ(submitted(), 1u);
}

// One window of a case: what its two queries answer, and whether either fails instead.
struct WindowSetup {
    bool visible;
    bool focused;
    bool visible_query_fails = false;
    bool focus_query_fails = false;
};

// The name also becomes the test's name suffix, so it must be unique and use only letters, digits
// and underscores.
struct FocusCase {
    const char* name;
    std::vector<WindowSetup> windows;
    bool skipped;
};

class FocusCheckTest : public DeliveryTest, public ::testing::WithParamInterface<FocusCase> {
protected:
    void add_windows(const std::vector<WindowSetup>& setups) {
        for (std::size_t i = 0; i < setups.size(); ++i) {
            auto window = app.add_window("window-" + std::to_string(i), setups[i].visible);
            window->set_focused(setups[i].focused);
            // Makes the query itself fail, which the focus check treats as a yes.
            if (setups[i].visible_query_fails) window->fail("is_visible");
            if (setups[i].focus_query_fails) window->fail("is_focused");
        }
    }
};

// A skip happens before the state is locked, so the message keeps its initial text and the key is
// not entered; a later notice for generation 7 would not be suppressed by it.
TEST_P(FocusCheckTest, SessionLostNoticeIsSkippedOnlyWhileAVisibleWindowHasTheFocus) {
    add_windows(GetParam().windows);
    notify_session_lost(state, app, 7);
    if (GetParam().skipped) {
        EXPECT_EQ(shown_count(), 0u);
        EXPECT_EQ(submitted(), 0u);
        EXPECT_EQ(message(), kInitial);
        EXPECT_TRUE(recent_keys().empty());
    } else {
        ASSERT_EQ(shown_count(), 1u);
        EXPECT_EQ(app.notifications().requests()[0].body, kSessionLost);
        EXPECT_EQ(recent_keys(), std::vector<std::string>{"session-lost:7"});
    }
}

TEST_P(FocusCheckTest, TestNotificationIsNeverSkippedAndAsksNoWindow) {
    add_windows(GetParam().windows);
    ASSERT_TRUE(send_test_notification(state, app));
    EXPECT_EQ(shown_count(), 1u);
    for (const auto& window : app.windows()) {
        // The cast holds because FakeApp made these windows. An empty record shows that the send
        // asked the window nothing.
        EXPECT_TRUE(std::static_pointer_cast<FakeWindow>(window)->record().empty()) << window->label();
    }
}

// The rows with failing queries fix the order of the checks. A hidden window is passed over before
// its failing focus query is reached, so the notice is sent. A failed visibility query counts as
// visible, and with focus the notice is skipped. In "second_window_focused" the search must go on
// past windows that do not qualify.
INSTANTIATE_TEST_SUITE_P(
    Windows, FocusCheckTest,
    ::testing::Values(FocusCase{"no_window", {}, false},
                      FocusCase{"hidden", {{false, false}}, false},
                      FocusCase{"hidden_with_failing_focus_query", {{false, true, false, true}}, false},
                      FocusCase{"visible_without_focus", {{true, false}}, false},
                      FocusCase{"visible_and_focused", {{true, true}}, true},
                      FocusCase{"visibility_query_fails", {{false, true, true, false}}, true},
                      FocusCase{"focus_query_fails", {{true, false, false, true}}, true},
                      FocusCase{"second_window_focused", {{false, false}, {true, false}, {true, true}}, true},
                      FocusCase{"every_window_hidden", {{false, false}, {false, false}}, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(DeliveryTest, SessionLostKeysAreTheGenerationInDecimal) {
    notify_session_lost(state, app, 7);
    notify_session_lost(state, app, 7);
    EXPECT_EQ(message(), kSuppressed);
    notify_session_lost(state, app, 8);
    // The largest 64-bit unsigned value must appear in full; a detour through a signed type would
    // turn it into -1.
    notify_session_lost(state, app, 18'446'744'073'709'551'615u);
    EXPECT_EQ(recent_keys(),
              (std::vector<std::string>{"session-lost:7", "session-lost:8", "session-lost:18446744073709551615"}));
    // Four calls give three shows, as the second one for generation 7 is suppressed.
    EXPECT_EQ(shown_count(), 3u);
}

// The refusal is discarded by notify_session_lost, so not even the message tells of it.
TEST_F(DeliveryTest, SessionLostWhileOffChangesNothing) {
    state.lock()->enabled = false;
    notify_session_lost(state, app, 1);
    EXPECT_EQ(shown_count(), 0u);
    EXPECT_EQ(message(), kInitial);
}

}  // namespace
}  // namespace morv
