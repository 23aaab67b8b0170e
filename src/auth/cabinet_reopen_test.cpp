#include "auth/cabinet_reopen.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/cabinet_session_test_support.h"
#include "auth/sign_out.h"
#include "desktop/desktop_test_support.h"

namespace morv::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr std::string_view kSessionChanged = "Сессия изменилась. Войдите заново.";
constexpr std::string_view kNoCabinet = "Кабинет закрыт. Войдите заново.";
constexpr std::string_view kNotShown = "Не удалось открыть кабинет.";
constexpr std::string_view kUnreachable = "Сервер входа недоступен. Кабинет закрыт.";
constexpr std::string_view kRejected = "Сессия недействительна. Войдите заново.";
constexpr std::string_view kCookieNotSet = "Не удалось установить защищённую web-сессию.";
constexpr std::string_view kSignedOut = "Вы вышли. Локальный кабинет закрыт.";

class CabinetReopenTest : public CabinetSessionTest {
protected:
    // The events of the QA log, in order.
    std::vector<std::string> log_events() {
        std::vector<std::string> events;
        for (const std::string& line : read_lines(folder.path() / "data" / "qa-runtime.jsonl")) {
            events.push_back(nlohmann::json::parse(line).value("event", ""));
        }
        return events;
    }

    bool control_shown() {
        const FakeWindowState state = control->state();
        return state.visible && state.focused;
    }

    std::string cookie_operations() const {
        return "set_cookie " + std::string(kSessionCookieName) + ", all_cookies, cookies_for " + stub.origin();
    }

    static std::string joined(const std::vector<std::string>& entries) {
        std::string text;
        for (const std::string& entry : entries) text += (text.empty() ? "" : ", ") + entry;
        return text;
    }

    std::shared_ptr<FakeWindow> control = app->add_window("control", false);
};

TEST_F(CabinetReopenTest, WithoutASessionShowsTheControlWindowAndSendsNothing) {
    cabinet = app->add_window("cabinet", false);
    reopen_cabinet(*auth, app);

    EXPECT_TRUE(control_shown());
    EXPECT_EQ(log_events(), (std::vector<std::string>{"show_control"}));
    EXPECT_TRUE(stub.requests().empty());
    // Only the QA log's line has asked about it; nothing was asked of it.
    for (const std::string& entry : cabinet->record()) EXPECT_TRUE(entry.starts_with("is_")) << entry;
    EXPECT_EQ(status().phase, "signed_out");
    EXPECT_EQ(current_generation(*auth), 0u);
}

TEST_F(CabinetReopenTest, WithALiveWebSessionBringsTheHiddenCabinetBack) {
    sign_in(300, false);
    cabinet->set_minimized(true);
    reopen_cabinet(*auth, app);

    EXPECT_EQ(joined(cabinet->record()), "hide, " + cookie_operations() + ", unminimize, show, focus");
    const FakeWindowState shown = cabinet->state();
    EXPECT_TRUE(shown.visible);
    EXPECT_TRUE(shown.focused);
    EXPECT_FALSE(shown.minimized);
    EXPECT_EQ(cabinet_cookie(), kRenewedWeb);

    const std::vector<StubRequest> requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/desktop/session");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kLiveAccess);
    EXPECT_EQ(requests[0].json_body(), json::object());

    EXPECT_EQ(status(), (AuthStatus{"signed_in", "signed in", std::string(kUser)}));
    EXPECT_EQ(live_access_token(), kLiveAccess);
    EXPECT_TRUE(control->record().empty());
    EXPECT_EQ(current_generation(*auth), 0u);
}

TEST_F(CabinetReopenTest, AFailureEndsTheSessionAndShowsTheControlWindowInsteadOfANotice) {
    struct Case {
        const char* name;
        json answer;
        std::string_view reason;
        bool with_cabinet = true;
        const char* failing_cabinet_operation = nullptr;
        const char* cabinet_goes_at = nullptr;
    };
    const json good = answer(200, web_session_json(kUser, kRenewedWeb));
    const Case cases[] = {
        {"closed without an answer", dropped(), kUnreachable},
        {"rejected", answer(401, json::object()), kRejected},
        {"another account", answer(200, web_session_json("user-2", kRenewedWeb)), kSessionChanged},
        {"thirty-one seconds", answer(200, web_session_json(kUser, kRenewedWeb, 31)), kSessionChanged},
        {"44 characters", answer(200, web_session_json(kUser, std::string(44, 'V'))), kSessionChanged},
        {"no cabinet", good, kNoCabinet, false},
        {"the cookie refused", good, kCookieNotSet, true, "set_cookie"},
        {"the cabinet not shown", good, kNotShown, true, "show"},
        {"the cabinet gone once the cookie is set", good, kNoCabinet, true, nullptr, "set_cookie"},
        {"the cabinet gone once the jar is read", good, kNoCabinet, true, nullptr, "all_cookies"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        route("/desktop/session", test.answer);
        sign_in_afresh(300, false);
        if (!test.with_cabinet) {
            (void)cabinet->destroy();
            cabinet = nullptr;
        }
        if (test.failing_cabinet_operation) cabinet->fail(test.failing_cabinet_operation);
        if (test.cabinet_goes_at) {
            cabinet->set_on_call([window = cabinet.get(), goes_at = std::string_view(test.cabinet_goes_at)](
                                     const std::string& entry) {
                if (entry.starts_with(goes_at)) (void)window->destroy();
            });
        }
        control->set_visible(false);
        const std::uint64_t generation = current_generation(*auth);
        reopen_cabinet(*auth, app);

        expect_session_ended(test.reason, generation);
        EXPECT_EQ(request_paths(), (std::vector<std::string>{"/desktop/session", "/desktop/revoke"}));
        EXPECT_EQ(revokes(), (std::vector<std::string>{kLiveRefresh + " Bearer " + kLiveAccess}));
        EXPECT_TRUE(control_shown());
        const std::vector<std::string> events = log_events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "show_control");
        EXPECT_TRUE(notice_keys().empty());
        EXPECT_TRUE(app->notifications().requests().empty());
        if (cabinet) {
            EXPECT_EQ(cabinet->record().front(), "hide");
        }
    }
}

TEST_F(CabinetReopenTest, ARefusedWebSessionHidesTheCabinetFirstThenClosesIt) {
    route("/desktop/session", answer(401, json::object()));
    sign_in(300, true);
    reopen_cabinet(*auth, app);

    EXPECT_EQ(joined(cabinet->record()), "hide, hide, clear_browsing_data, destroy");
    expect_session_ended(kRejected, 0);
    EXPECT_TRUE(control_shown());
}

TEST_F(CabinetReopenTest, HoldsTheOperationLockThroughItsRequest) {
    sign_in(300, false);
    route("/desktop/session", delayed(answer(200, web_session_json(kUser, kRenewedWeb)), 0.3));
    std::future<std::vector<std::string>> locked;
    while_request_pending(
        "/desktop/session", [&] { reopen_cabinet(*auth, app); },
        [&] {
            locked = std::async(std::launch::async, [&] {
                const auto operation = auth->gate.operation.lock();
                return cabinet->record();
            });
        });

    // The lock came free only once the cabinet was back.
    EXPECT_EQ(joined(locked.get()), "hide, " + cookie_operations() + ", unminimize, show, focus");
}

TEST_F(CabinetReopenTest, ASignOutDuringTheRequestVoidsTheReopen) {
    sign_in(300, false);
    route("/desktop/session", delayed(answer(200, web_session_json(kUser, kRenewedWeb)), 0.3));
    std::future<Status> signed_out;
    while_request_pending(
        "/desktop/session", [&] { reopen_cabinet(*auth, app); },
        [&] {
            signed_out = std::async(std::launch::async, [&] { return logout(*auth, app); });
            // The sign-out has superseded the re-open and waits for the lock.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (current_generation(*auth) == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
        });
    EXPECT_TRUE(signed_out.get());

    EXPECT_EQ(status(), AuthStatus::signed_out(std::string(kSignedOut)));
    EXPECT_EQ(joined(cabinet->record()), "hide, hide, clear_browsing_data, destroy");
    EXPECT_EQ(cabinet_cookie(), std::nullopt);
    EXPECT_TRUE(control->record().empty());
    EXPECT_TRUE(notice_keys().empty());
    EXPECT_EQ(current_generation(*auth), 1u);
}

TEST_F(CabinetReopenTest, ANewerOperationWhileTheCookieIsCheckedLeavesTheCabinetHidden) {
    sign_in(300, false);
    cabinet->set_minimized(true);
    cabinet->set_on_call([&](const std::string& entry) {
        if (entry.starts_with("cookies_for ")) (void)new_generation(*auth);
    });
    reopen_cabinet(*auth, app);

    EXPECT_EQ(joined(cabinet->record()), "hide, " + cookie_operations());
    EXPECT_FALSE(cabinet->state().visible);
    EXPECT_TRUE(cabinet->state().minimized);
    EXPECT_EQ(status().phase, "signed_in");
    EXPECT_TRUE(control->record().empty());
}

TEST_F(CabinetReopenTest, TheOpenThreadRunsTheReopenAndLetsGoOfItsReferences) {
    sign_in(300, false);
    const long auth_references = auth.use_count();
    const long app_references = app.use_count();
    std::thread opening(cabinet_open_thread, auth, app);
    opening.join();

    EXPECT_TRUE(cabinet->state().visible);
    EXPECT_EQ(auth.use_count(), auth_references);
    EXPECT_EQ(app.use_count(), app_references);
}

}  // namespace
}  // namespace morv::testing
