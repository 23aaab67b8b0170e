// The stored session in the real Secret Service: run inside the private desktop
// session of tests/harness/session.sh, which unlocks a keyring of its own.
#include "auth/stored_session.h"

#include <gtest/gtest.h>

#include "common/manual_clock.h"
#include "shell/gtk/secret_credential_store.h"

namespace morv {
namespace {

// Only the refresh token varies by letter, so the saved text shows which of two sessions it came
// from.
Session session_for(const std::string& user_id, char token_letter) {
    Session session;
    session.user_id = SecretString(user_id);
    session.access_token = SecretString(std::string(43, 'A'));
    session.refresh_token = SecretString(std::string(43, token_letter));
    session.web_session = SecretString(std::string(43, 'W'));
    session.expires_in = 300;
    session.web_expires_in = 30;
    session.refresh_expires_in = 600;
    return session;
}

TEST(StoredSessionKeyring, SavesReplacesReadsAndDeletesTheOneEntry) {
    // A fixed clock makes the expiry predictable: 1'700'000'000 plus the session's 600 seconds is
    // the 1700000600 expected below.
    ManualClock clock(1'700'000'000);
    auto auth = new_auth(std::filesystem::temp_directory_path() / "morv-keyring-test" / "signed-out",
                         AuthConfig{"https://account.test:18443", "", &clock});
    ASSERT_TRUE(auth) << auth.message();
    SecretCredentialStore store;

    ASSERT_TRUE(store_session(**auth, store, session_for("first", 'F')));
    // Saving again under the same service and account must replace the first record, not add a
    // second entry.
    const Status second = store_session(**auth, store, session_for("second", 'S'));
    ASSERT_TRUE(second) << second.message();

    auto entry = credential_entry(store);
    ASSERT_TRUE(entry) << entry.message();
    auto secret = (*entry)->get_secret();
    ASSERT_TRUE(secret) << secret.message();
    // The whole text is compared, so the order of the fields and the unquoted number count too.
    EXPECT_EQ(secret->view(), R"({"origin":"https://account.test:18443","user_id":"second","refresh_token":")" +
                                  std::string(43, 'S') + R"(","expires":1700000600})");
    auto stored = parse_stored(secret->view());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->user_id.view(), "second");

    EXPECT_EQ((*entry)->delete_entry(), DeleteOutcome::deleted);
    // The second deletion tells an entry that was never there from one just removed. It would
    // report `deleted` again if the first save had left an entry of its own.
    EXPECT_EQ((*entry)->delete_entry(), DeleteOutcome::no_entry);
    EXPECT_FALSE((*entry)->get_secret());
}

}  // namespace
}  // namespace morv
