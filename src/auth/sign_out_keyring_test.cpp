// Sign-out against the real Secret Service: run inside the private desktop
// session of tests/harness/session.sh, which unlocks a keyring of its own.
#include "auth/sign_out.h"

#include <gtest/gtest.h>

#include "auth/sign_out_test_support.h"
#include "auth/stored_session.h"
#include "https_stub.h"
#include "shell/gtk/secret_credential_store.h"
#include "shell/testing/fake_app.h"

namespace morv {
namespace {

using nlohmann::json;
using morv::testing::FakeApp;
using morv::testing::make_test_auth;
using morv::testing::TempFolder;
using morv::testing::test_session;

// The test double's application handle, with the real keyring as its store.
class KeyringApp final : public App {
public:
    // Forwarding to the double keeps windows, menus, tray and runtime off the real desktop;
    // credential_store() is the one override that answers with something else.
    const AppContext& context() const override { return fake.context(); }
    ManagedStates& states() override { return fake.states(); }
    AsyncRuntime& runtime() override { return fake.runtime(); }
    Result<std::filesystem::path> data_folder() override { return fake.data_folder(); }
    WindowRef window(const std::string& label) override { return fake.window(label); }
    std::vector<WindowRef> windows() override { return fake.windows(); }
    Result<WindowRef> build_window(WindowSettings settings) override { return fake.build_window(std::move(settings)); }
    Status set_app_menu(AppMenu menu) override { return fake.set_app_menu(std::move(menu)); }
    Status build_tray(TraySettings settings) override { return fake.build_tray(std::move(settings)); }
    bool has_tray(const std::string& id) override { return fake.has_tray(id); }
    NotificationPlugin& notifications() override { return fake.notifications(); }
    // The real keyring takes the place of the fake store here, so what logout() deletes through
    // the App interface is an entry the Secret Service holds.
    CredentialStore& credential_store() override { return keyring; }
    UpdaterPlatform& updater() override { return fake.updater(); }
    Status open_in_browser(const std::string& url) override { return fake.open_in_browser(url); }
    void request_exit(int code) override { fake.request_exit(code); }

    // Both members are public so that the test can add windows to the double and read the keyring
    // directly, without going through App.
    FakeApp fake;
    SecretCredentialStore keyring;
};

// Two Auth objects with the same marker path, origin and keyring stand for two runs of the
// program. The second never gets a live session, so logout() must take the token from the stored
// record.
TEST(SignOutKeyring, AfterARestartTheCredentialIsDeletedAndItsTokenRevokedWithoutBearer) {
    const json script = {{"routes",
                          {{"/desktop/revoke",
                            {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", "{}"}}}}}};
    HttpsStub stub(script);
    TempFolder folder;
    const auto marker = folder.path() / "data" / "signed-out";
    auto app = std::make_shared<KeyringApp>();
    {
        // This Auth goes away at the end of the block; what it saved remains in the keyring.
        auto earlier_run = make_test_auth(marker, stub.origin(), stub.trust_anchor().string());
        ASSERT_TRUE(store_session(*earlier_run, app->keyring, test_session("user-1", 'A', 'S')));
    }
    auto auth = make_test_auth(marker, stub.origin(), stub.trust_anchor().string());
    auto cabinet = app->fake.add_window("cabinet");

    const Status result = logout(*auth, app);
    ASSERT_TRUE(result) << result.message();
    EXPECT_TRUE(cabinet->destroyed());
    EXPECT_TRUE(marker_exists(*auth));
    auto entry = credential_entry(app->keyring);
    ASSERT_TRUE(entry) << entry.message();
    // A failing read shows that the entry itself is gone, not just the Auth's knowledge of it.
    EXPECT_FALSE((*entry)->get_secret());
    auto revokes = stub.requests_to("/desktop/revoke");
    ASSERT_EQ(revokes.size(), 1u);
    // No access token survives a restart, so the request carries the refresh token in its body and
    // no Authorization header.
    EXPECT_EQ(revokes[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(revokes[0].json_body(), (json{{"refresh_token", std::string(43, 'S')}}));

    // Nothing is left: the keyring reports no entry, which is no failure.
    const Status again = logout(*auth, app);
    EXPECT_TRUE(again) << again.message();
    // The count stays at one because the second logout() finds no record, hence no token to
    // revoke.
    EXPECT_EQ(stub.requests_to("/desktop/revoke").size(), 1u);
}

}  // namespace
}  // namespace morv
