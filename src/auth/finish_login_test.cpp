/*
 * Runs finish_login against an HTTPS stub and a shell double, then checks what it leaves behind:
 * the window operations in order, the stored secret, the marker, the status and the revoke
 * requests. HookedApp wraps the fake shell and returns a HookedWindow from build_window, so a test
 * can fail a step or start a newer generation at an exact point in the sequence. The fixture
 * starts from a marker and an older secret, which makes both their removal and their survival
 * visible. The stub is shared by the whole suite, so its recorded requests are cleared before each
 * run.
 */
#include "auth/finish_login.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "auth/login_test_support.h"
#include "auth/sign_out_test_support.h"
#include "auth/stored_session.h"
#include "common/manual_clock.h"
#include "https_stub.h"

namespace morv {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
using Hook = std::function<void(std::string_view operation)>;

// The manual clock stands at this second, so expiry times can be compared exactly: access ends at
// kNow + 300 and the stored record at kNow + 86,400.
constexpr std::uint64_t kNow = 1'700'000'000;
constexpr std::string_view kSignedIn = "Вход подтверждён. Данные кабинета находятся в отдельном временном WebView.";
constexpr std::string_view kInitial = "Войдите через системный браузер.";

// A FakeWindow whose every operation first calls the hook with its name.
class HookedWindow final : public WebWindow {
public:
    HookedWindow(std::shared_ptr<FakeWindow> window, Hook before) : window_(std::move(window)), before_(std::move(before)) {}

    const std::string& label() const override { return window_->label(); }
    Status show() override { return call("show", [&] { return window_->show(); }); }
    Status hide() override { return call("hide", [&] { return window_->hide(); }); }
    Status focus() override { return call("focus", [&] { return window_->focus(); }); }
    Status unminimize() override { return call("unminimize", [&] { return window_->unminimize(); }); }
    Status destroy() override { return call("destroy", [&] { return window_->destroy(); }); }
    Status navigate(const std::string& url) override { return call("navigate", [&] { return window_->navigate(url); }); }
    Status set_cookie(const Cookie& cookie) override {
        return call("set_cookie", [&] { return window_->set_cookie(cookie); });
    }
    Status delete_cookie(const Cookie& cookie) override {
        return call("delete_cookie", [&] { return window_->delete_cookie(cookie); });
    }
    Status clear_browsing_data() override {
        return call("clear_browsing_data", [&] { return window_->clear_browsing_data(); });
    }
    Result<bool> is_visible() override { return call("is_visible", [&] { return window_->is_visible(); }); }
    Result<bool> is_focused() override { return call("is_focused", [&] { return window_->is_focused(); }); }
    Result<bool> is_minimized() override { return call("is_minimized", [&] { return window_->is_minimized(); }); }
    Result<std::string> url() override { return call("url", [&] { return window_->url(); }); }
    Result<std::vector<Cookie>> cookies_for(const std::string& url) override {
        return call("cookies_for", [&] { return window_->cookies_for(url); });
    }
    Result<std::vector<Cookie>> all_cookies() override {
        return call("all_cookies", [&] { return window_->all_cookies(); });
    }

private:
    // The return type is taken from the operation, so one helper serves both Status and the
    // various Result types. The hook runs first: a hook waiting for "focus" acts after show has
    // returned and before the focus call reaches the fake.
    template <class Operation>
    auto call(std::string_view name, Operation operation) -> decltype(operation()) {
        // Calling an empty std::function throws, and tests that need no hook leave it empty.
        if (before_) before_(name);
        return operation();
    }

    std::shared_ptr<FakeWindow> window_;
    Hook before_;
};

// The shell double, with hooks where finish_login reaches the credential store,
// builds the cabinet and works on it.
class HookedApp final : public App {
public:
    explicit HookedApp(std::shared_ptr<FakeApp> fake) : fake_(std::move(fake)) {}

    // Runs once, at the next request for the credential store, and is then cleared.
    std::function<void()> on_credential_store;
    // Receives the fake itself, before the caller gets the window, so failures and cookies
    // scripted here are in place for the first window operation.
    std::function<void(FakeWindow& built)> after_build;
    // Copied into a window when it is built, so it must be set before finish_login runs; a later
    // change does not reach a window that already exists.
    Hook before_window_operation;

    const AppContext& context() const override { return fake_->context(); }
    ManagedStates& states() override { return fake_->states(); }
    AsyncRuntime& runtime() override { return fake_->runtime(); }
    Result<std::filesystem::path> data_folder() override { return fake_->data_folder(); }
    // Windows looked up by label come straight from the fake. Operations on them bypass
    // before_window_operation, which applies to the reference returned by build_window.
    WindowRef window(const std::string& label) override { return fake_->window(label); }
    std::vector<WindowRef> windows() override { return fake_->windows(); }
    Result<WindowRef> build_window(WindowSettings settings) override {
        // Copied before the settings are moved away, because the label is needed to find the built
        // window again.
        const std::string label = settings.label;
        auto built = fake_->build_window(std::move(settings));
        // A failed build is passed on as it is; after_build does not run, since there is no window
        // to give it.
        if (!built) return built;
        const auto window = fake_->fake_window(label);
        if (after_build) after_build(*window);
        return WindowRef(std::make_shared<HookedWindow>(window, before_window_operation));
    }
    Status set_app_menu(AppMenu menu) override { return fake_->set_app_menu(std::move(menu)); }
    Status build_tray(TraySettings settings) override { return fake_->build_tray(std::move(settings)); }
    bool has_tray(const std::string& id) override { return fake_->has_tray(id); }
    NotificationPlugin& notifications() override { return fake_->notifications(); }
    CredentialStore& credential_store() override {
        // std::exchange empties the member before the hook is called. The hook therefore cannot
        // fire again when cleanup asks for the store, nor recurse if it asks for the store itself.
        if (on_credential_store) std::exchange(on_credential_store, nullptr)();
        return fake_->credential_store();
    }
    UpdaterPlatform& updater() override { return fake_->updater(); }
    Status open_in_browser(const std::string& url) override { return fake_->open_in_browser(url); }
    void request_exit(int code) override { fake_->request_exit(code); }

private:
    std::shared_ptr<FakeApp> fake_;
};

class FinishLoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { stub_ = new HttpsStub(testing::account_service_script()); }
    static void TearDownTestSuite() {
        delete stub_;
        stub_ = nullptr;
    }

    void SetUp() override {
        // Requests from the previous test would otherwise be counted by revokes().
        stub().clear_requests();
        auto made = new_auth(folder.path() / "signed-out", AuthConfig{stub().origin(), stub().trust_anchor(), &clock});
        ASSERT_TRUE(made);
        auth = *made;
        // This is the generation finish() passes on. A test makes it stale by calling
        // new_generation once more.
        generation = new_generation(*auth);
        ASSERT_TRUE(write_marker(*auth));
        // The old record lets a test tell three outcomes apart: untouched, replaced by the new
        // session, or deleted.
        fake->credential_store().put(kCredentialService, kCredentialAccount, "the record of an older sign-in");
    }

    static HttpsStub& stub() { return *stub_; }
    static Tokens tokens() { return testing::test_session("user-1", 'A', 'R'); }

    Status finish() { return finish_login(*auth, app, generation, tokens()); }
    std::optional<std::string> secret() const {
        return fake->credential_store().secret(kCredentialService, kCredentialAccount);
    }
    bool marker() const { return std::filesystem::exists(auth->marker_path); }
    // Counts how often the cabinet's cookies were read back for the stub's origin, which shows how
    // long finish_login kept checking.
    std::size_t cookie_reads(const FakeWindow& window) const {
        const auto record = window.record();
        return static_cast<std::size_t>(std::count(record.begin(), record.end(), "cookies_for " + stub().origin()));
    }
    static std::vector<std::pair<std::string, std::string>> revokes() {
        std::vector<std::pair<std::string, std::string>> found;
        for (const StubRequest& request : stub().requests_to("/desktop/revoke")) {
            // A missing field or header becomes an empty string, so an incomplete revoke request
            // shows up as a mismatch instead of an exception.
            found.emplace_back(request.json_body().value("refresh_token", ""),
                               request.header("Authorization").value_or(""));
        }
        return found;
    }
    // What a revoke of tokens() looks like: the refresh token of 43 'R' in the body and the access
    // token of 43 'A' as the bearer.
    static std::vector<std::pair<std::string, std::string>> revoked_tokens() {
        return {{std::string(43, 'R'), "Bearer " + std::string(43, 'A')}};
    }

    testing::TempFolder folder;
    ManualClock clock{kNow};
    // Members are initialised in the order of declaration, so the fake must stay above the wrapper
    // built from it, and the wrapper above the AppRef.
    std::shared_ptr<FakeApp> fake = std::make_shared<FakeApp>();
    std::shared_ptr<HookedApp> hooked = std::make_shared<HookedApp>(fake);
    AppRef app = hooked;
    std::shared_ptr<Auth> auth;
    std::uint64_t generation = 0;

private:
    static HttpsStub* stub_;
};

HttpsStub* FinishLoginTest::stub_ = nullptr;

TEST_F(FinishLoginTest, StoresTheSessionOpensTheCabinetAndSignsIn) {
    // An older session and an older cabinet are present, so the test also covers their
    // replacement.
    testing::make_signed_in(*auth, testing::test_session("user-0", 'a', 'r'));
    const auto older_cabinet = fake->add_window("cabinet", true);

    const Status result = finish();
    ASSERT_TRUE(result) << result.message();

    EXPECT_EQ(auth_status_snapshot(*auth), (AuthStatus{"signed_in", std::string(kSignedIn), "user-1"}));
    {
        // The block releases the state lock before the test goes on to the store and the windows.
        const auto inner = auth->inner.lock();
        ASSERT_TRUE(inner->session);
        EXPECT_EQ(inner->session->refresh_token.view(), std::string(43, 'R'));
        EXPECT_EQ(inner->access_expires_at, kNow + 300);
    }
    // Compared as whole text, so the field names, their order and the numeric expiry of
    // 1,700,086,400 are all fixed here.
    EXPECT_EQ(secret(), R"({"origin":")" + stub().origin() + R"(","user_id":"user-1","refresh_token":")" +
                            std::string(43, 'R') + R"(","expires":)" + std::to_string(kNow + 86'400) + "}");
    EXPECT_FALSE(marker());

    EXPECT_TRUE(older_cabinet->destroyed());
    const auto built = fake->built_windows();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.front().label, "cabinet");
    EXPECT_EQ(built.front().content.location, stub().origin() + "/desktop/empty");
    // Built hidden; the window becomes visible through the later show, once the cookie is
    // confirmed and the page navigated.
    EXPECT_FALSE(built.front().visible);
    const auto cabinet = fake->fake_window("cabinet");
    // The order matters: the cookie is set and read back before the navigation that needs it, and
    // the window is shown after that navigation.
    EXPECT_EQ(cabinet->record(), (std::vector<std::string>{"set_cookie __Host-morv_desktop_session", "all_cookies",
                                                          "cookies_for " + stub().origin(),
                                                          "navigate " + stub().origin() + "/app/#limits", "show",
                                                          "focus"}));
    EXPECT_TRUE(cabinet->state().visible);
    EXPECT_TRUE(cabinet->state().focused);
    // finish_login replaces the live session without revoking it. Revoking the previous one is the
    // job of begin_attempt in login.cpp.
    EXPECT_TRUE(revokes().empty());
}

TEST_F(FinishLoginTest, AFailedFocusIsIgnored) {
    // Focus is the last window operation, and its failure does not undo a sign-in whose window is
    // already shown.
    hooked->after_build = [](FakeWindow& window) { window.fail("focus"); };
    ASSERT_TRUE(finish());
    EXPECT_EQ(auth_status_snapshot(*auth).phase, "signed_in");
}

TEST_F(FinishLoginTest, SupersededAtEntryItOnlyRevokes) {
    // Moves the current generation past the one that finish() will pass, so the check at entry
    // fails.
    new_generation(*auth);
    const Status result = finish();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), "Вход отменён.");
    EXPECT_EQ(revokes(), revoked_tokens());
    EXPECT_TRUE(fake->built_windows().empty());
    // The older record and the marker survive, because the tokens were refused before anything was
    // stored.
    EXPECT_EQ(secret(), "the record of an older sign-in");
    EXPECT_TRUE(marker());
    EXPECT_EQ(auth_status_snapshot(*auth), AuthStatus::signed_out(std::string(kInitial)));
}

TEST_F(FinishLoginTest, SupersededAfterShowingItClosesTheCabinetAndRevokesButLeavesTheStoreToTheNewerOperation) {
    hooked->before_window_operation = [&](std::string_view operation) {
        // Focus follows show, so the newer generation begins when the cabinet is already visible
        // and is noticed by the check after showing.
        if (operation == "focus") new_generation(*auth);
    };
    const Status result = finish();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), "Вход отменён.");
    EXPECT_TRUE(fake->fake_window("cabinet")->destroyed());
    EXPECT_EQ(revokes(), revoked_tokens());
    // A secret is still there but no longer the old one: this attempt had stored its own record
    // and removed the marker, and neither step is rolled back once a newer operation owns them.
    EXPECT_TRUE(secret());
    EXPECT_NE(secret(), "the record of an older sign-in");
    EXPECT_FALSE(marker());
    EXPECT_EQ(auth_status_snapshot(*auth), AuthStatus::signed_out(std::string(kInitial)));
    EXPECT_FALSE(auth->inner.lock()->session);
}

TEST_F(FinishLoginTest, EveryOtherFailureCleansUpWithoutLookingAtTheGeneration) {
    // A complete cookie, from which two variants are made that differ in a single attribute each.
    // Both must be rejected, so a matching name and value alone are not enough.
    Cookie read_back{"__Host-morv_desktop_session", std::string(43, 'W'), "localhost", "/", true, true,
                     Cookie::SameSite::strict};
    Cookie without_http_only = read_back;
    without_http_only.http_only = false;
    Cookie other_path = read_back;
    other_path.path = "/app";

    struct Case {
        const char* what;
        const char* message;
        std::function<void(Tokens&)> arrange;
        // False for cases that end before a window exists.
        bool built = true;
        // The expected number of reads: 0 when the attempt ends before reading, 1 when the first
        // read fails or confirms the cookie, 40 when a wrong cookie is read until the attempts run
        // out.
        std::size_t cookie_reads = 0;
    };
    // The operation name is captured by value, because the hook runs long after this helper has
    // returned. The wrapper is reached through the fixture, so the current case's wrapper is the
    // one changed.
    const auto fail_on_cabinet = [&](const char* operation) {
        hooked->after_build = [operation](FakeWindow& window) { window.fail(operation); };
    };
    // Starts a newer generation just before the named operation. That operation still runs, and
    // the next generation check ends the attempt.
    const auto supersede_before = [&](const char* operation) {
        hooked->before_window_operation = [&, operation](std::string_view called) {
            if (called == operation) new_generation(*auth);
        };
    };
    const auto read_back_as = [&](const Cookie& cookie) {
        hooked->after_build = [cookie](FakeWindow& window) { window.script_cookies({cookie}); };
    };
    // Listed in the order in which finish_login reaches the steps. The first case raises
    // expires_in to 301, one above the 300 that the successful test uses, and is refused before
    // anything is stored.
    const Case cases[] = {
        {"invalid tokens", "Некорректная сессия сервера.",
         [](Tokens& given) { given.expires_in = 301; }, false},
        {"store refuses", "Нет доступа к Keychain / Credential Manager. Вход не сохранён.",
         [&](Tokens&) { fake->credential_store().fail("set"); }, false},
        {"superseded after storing", "Вход отменён.", [&](Tokens&) { hooked->on_credential_store = [&] { new_generation(*auth); }; },
         false},
        {"build fails", "Не удалось открыть кабинет.", [&](Tokens&) { fake->fail("build_window"); }, false},
        {"superseded after the build", "Вход отменён.",
         [&](Tokens&) { hooked->after_build = [&](FakeWindow&) { new_generation(*auth); }; }},
        {"cookie cannot be set", "Не удалось установить защищённую web-сессию.", [&](Tokens&) { fail_on_cabinet("set_cookie"); }},
        {"cookies unreadable", "Не удалось проверить web-сессию.", [&](Tokens&) { fail_on_cabinet("cookies_for"); }, true, 1},
        {"cookie read back without HttpOnly", "Web-сессия не подтверждена. Кабинет не открыт.",
         [&](Tokens&) { read_back_as(without_http_only); }, true, 40},
        {"cookie read back with another path", "Web-сессия не подтверждена. Кабинет не открыт.",
         [&](Tokens&) { read_back_as(other_path); }, true, 40},
        {"navigation fails", "Не удалось открыть кабинет.", [&](Tokens&) { fail_on_cabinet("navigate"); }, true, 1},
        {"superseded after the navigation", "Вход отменён.", [&](Tokens&) { supersede_before("navigate"); }, true, 1},
        {"show fails", "Не удалось открыть кабинет.", [&](Tokens&) { fail_on_cabinet("show"); }, true, 1},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        // Scripted failures and hooks stay with their doubles, so each case gets new ones. The
        // AppRef must be renewed too, or it would keep pointing at the previous wrapper.
        fake = std::make_shared<FakeApp>();
        hooked = std::make_shared<HookedApp>(fake);
        app = hooked;
        // Called after the fake is replaced, because it puts the older secret into the current
        // fake's store.
        SetUp();
        Tokens given = tokens();
        test_case.arrange(given);

        // finish() would create its own tokens, so the call is made directly with the ones the
        // case may have altered.
        const Status result = finish_login(*auth, app, generation, std::move(given));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.message(), test_case.message);
        EXPECT_FALSE(fake->window("cabinet"));
        EXPECT_EQ(fake->built_windows().size(), test_case.built ? 1u : 0u);
        if (test_case.built) {
            EXPECT_EQ(cookie_reads(*fake->fake_window("cabinet")), test_case.cookie_reads);
        }
        EXPECT_TRUE(marker());
        // The older record must be gone as well, even in cases where the new one was never
        // written.
        EXPECT_FALSE(secret());
        EXPECT_EQ(revokes(), revoked_tokens());
        // finish_login reports its failure without changing the status; login sets the
        // "signed_out" message afterwards in fail_attempt.
        EXPECT_EQ(auth_status_snapshot(*auth), AuthStatus::signed_out(std::string(kInitial)));
        EXPECT_FALSE(auth->inner.lock()->session);
    }
}

}  // namespace
}  // namespace morv
