/*
 * Sends the test notification through the real shell to the desktop's notification server and
 * reads it back with dunstctl. The notification must first be displayed, then closed, because the
 * text is checked in the server's history of closed ones. The state is shared by the process, so
 * the expected count of 1 needs this to be its first successful delivery.
 */
#include "desktop/notification_delivery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/desktop_session_support.h"
#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::iterate_until;
using testing::run_command;

struct ServerNotification {
    std::string summary;
    std::string body;
};

// A failed command gives -1, which satisfies neither the wait for at least 1 nor the final check
// for 0.
int displayed_count() {
    auto count = run_command({"dunstctl", "count", "displayed"});
    return count.exit_status == 0 ? std::atoi(count.out.c_str()) : -1;
}

// The notifications the server has closed, newest first.
std::vector<ServerNotification> server_history() {
    std::vector<ServerNotification> closed;
    // With exceptions switched off, unparsable output becomes a discarded value and the history
    // reads as empty.
    auto parsed = nlohmann::json::parse(run_command({"dunstctl", "history"}).out, nullptr, false);
    if (parsed.is_discarded()) return closed;
    for (const auto& entry : parsed["data"][0]) {
        // An entry without the field yields an empty string.
        closed.push_back({entry.value(nlohmann::json::json_pointer("/summary/data"), std::string()),
                          entry.value(nlohmann::json::json_pointer("/body/data"), std::string())});
    }
    return closed;
}

TEST(NotificationDeliverySession, TestNotificationReachesTheServerWithTitleAndBody) {
    ASSERT_EQ(run_command({"dunstctl", "close-all"}).exit_status, 0) << "no notification server";
    // Counted before sending, so entries already in the history do not matter.
    const auto earlier = server_history().size();
    auto app = testing::test_app();
    NotificationState& state = testing::session_state();
    ASSERT_TRUE(set_notifications_enabled(state, true));

    ASSERT_TRUE(send_test_notification(state, *app));
    EXPECT_EQ(state.lock()->submitted, 1u);
    EXPECT_EQ(state.lock()->message, "Уведомление передано ОС. Показ баннера не подтверждён.");
    // A successful send only means the hand-over worked, so the display is waited for.
    ASSERT_TRUE(iterate_until([] { return displayed_count() >= 1; }));
    ASSERT_EQ(run_command({"dunstctl", "close-all"}).exit_status, 0);

    std::vector<ServerNotification> history;
    ASSERT_TRUE(iterate_until([&] { return (history = server_history()).size() > earlier; }));
    EXPECT_EQ(history.size(), earlier + 1);
    EXPECT_EQ(history.front().summary, "MORV · Desktop QA");
    EXPECT_EQ(history.front().body, "Тестовое уведомление MORV. Биржевые операции не выполнялись.");

    // A repeat within the minute stays with the program.
    ASSERT_TRUE(send_test_notification(state, *app));
    EXPECT_EQ(state.lock()->message, "Повтор события подавлен на 60 секунд.");
    // The first one was closed above, so 0 shows that the repeat put up nothing.
    EXPECT_EQ(displayed_count(), 0);
}

}  // namespace
}  // namespace morv
