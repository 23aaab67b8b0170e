/*
 * Tests the store against the session's real keyring, and one case on a bus without a Secret
 * Service. The fixture gives each test its own service name and deletes its entries afterwards, so
 * tests do not see each other's items. secret-tool and gdbus look at the keyring from outside,
 * which checks what was really stored and not just what the store reports. The locking test
 * changes the session itself and the last case needs a new process.
 */
#include "shell/gtk/secret_credential_store.h"

#include <gtest/gtest.h>

#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::BareSessionBus;
using testing::end_case_process;
using testing::run_command;

// The keyring of the test session (gnome-keyring, unlocked); each test uses
// entries of a service named after it.
class SecretCredentialStoreTest : public ::testing::Test {
protected:
    // Returns null after recording a failure, so callers assert the pointer before using it.
    std::unique_ptr<CredentialEntry> open(const std::string& account = "https-preview-refresh-v1") {
        auto entry = store_.open_entry(service_, account);
        EXPECT_TRUE(entry) << (entry ? "" : entry.message());
        return entry ? std::move(entry.value()) : nullptr;
    }

    void TearDown() override {
        for (const char* account : {"https-preview-refresh-v1", "other-account"}) {
            // The outcome is ignored: many tests leave nothing to delete, and after the locking
            // test the keyring refuses.
            if (auto entry = open(account)) (void)entry->delete_entry();
        }
    }

    SecretCredentialStore store_;
    // Takes in the name of the running test, as in "com.morv.test.EntriesAreKeptApartByAccount".
    std::string service_ =
        std::string("com.morv.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(SecretCredentialStoreTest, StoredSecretReadsBackAndASecondStoreReplacesIt) {
    const std::string first = R"({"origin":"https://localhost:18443","user_id":"u-1","refresh_token":"тест"})";
    auto entry = open();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->set_secret(first));
    auto read = entry->get_secret();
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(read->view(), first);

    ASSERT_TRUE(entry->set_secret("second"));
    // A new entry for the same pair shows that the value comes from the keyring and not from the
    // first object.
    auto reopened = open();
    ASSERT_TRUE(reopened);
    read = reopened->get_secret();
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(read->view(), "second");

    // One item under the pair, reachable by its plain attributes from outside the program.
    auto outside = run_command({"secret-tool", "search", "--all", "service", service_, "account",
                                "https-preview-refresh-v1"});
    ASSERT_EQ(outside.exit_status, 0);
    std::size_t items = 0;
    // Each item found prints one "secret = " line, so counting them shows whether the second store
    // replaced the item or added another.
    for (std::size_t at = outside.out.find("secret = "); at != std::string::npos;
         at = outside.out.find("secret = ", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 1u) << outside.out;
    // The line break in the pattern makes sure that "second" is the whole value.
    EXPECT_NE(outside.out.find("secret = second\n"), std::string::npos) << outside.out;
}

TEST_F(SecretCredentialStoreTest, DeleteReportsDeletedThenNoEntry) {
    auto entry = open();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->set_secret("to be removed"));
    EXPECT_EQ(entry->delete_entry(), DeleteOutcome::deleted);
    auto read = entry->get_secret();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.message(), "Запись в хранилище учётных данных не найдена.");
    // The same entry object stays usable after its item is gone, and a repeated delete is told
    // apart from the first.
    EXPECT_EQ(entry->delete_entry(), DeleteOutcome::no_entry);
}

TEST_F(SecretCredentialStoreTest, AbsentEntryIsAFailureToReadAndNoEntryToDelete) {
    auto entry = open();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->get_secret());
    EXPECT_EQ(entry->delete_entry(), DeleteOutcome::no_entry);
}

TEST_F(SecretCredentialStoreTest, EntriesAreKeptApartByAccount) {
    auto one = open();
    auto other = open("other-account");
    ASSERT_TRUE(one && other);
    ASSERT_TRUE(one->set_secret("one"));
    ASSERT_TRUE(other->set_secret("other"));
    // Both items share the service, so a delete that ignored the account would take the other one
    // too.
    EXPECT_EQ(one->delete_entry(), DeleteOutcome::deleted);
    auto read = other->get_secret();
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(read->view(), "other");
}

TEST_F(SecretCredentialStoreTest, RefusesTextTheServiceCannotCarry) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the whole length; as a plain C string the name would end at "acc" and be
    // accepted.
    EXPECT_FALSE(store_.open_entry(service_, "acc\0ount"sv));
    // The bytes FF and FE never occur in UTF-8.
    EXPECT_FALSE(store_.open_entry("\xFF\xFE", "account"));
    auto entry = open();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->set_secret("sec\0ret"sv));
    // Shows that the refusal came before the store call, since a shortened "sec" would be readable
    // here.
    EXPECT_FALSE(entry->get_secret()) << "nothing was stored";
}

// Locks the keyring's default collection. Its unlock prompt can then only be
// dismissed: the session's prompter is started without a display and fails.
void lock_the_keyring() {
    // Done before the locking, so that a prompter started later by the bus inherits the empty
    // DISPLAY.
    const auto no_display = run_command({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                         "--object-path", "/org/freedesktop/DBus", "--method",
                                         "org.freedesktop.DBus.UpdateActivationEnvironment", "{'DISPLAY': ''}"});
    ASSERT_EQ(no_display.exit_status, 0) << no_display.out;
    const auto locked = run_command({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                                     "--object-path", "/org/freedesktop/secrets", "--method",
                                     "org.freedesktop.Secret.Service.Lock",
                                     "['/org/freedesktop/secrets/collection/login']"});
    ASSERT_EQ(locked.exit_status, 0) << locked.out;
}

// Runs alone in a session of its own (the keyring stays locked): a delete that the
// locked keyring refuses without an error is a failure, not "no entry".
TEST_F(SecretCredentialStoreTest, LockedKeyringRefusesTheDeleteAndKeepsTheEntry) {
    auto entry = open();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->set_secret("still here"));
    // An ASSERT inside the helper leaves only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(lock_the_keyring());

    // The clear call removes nothing and gives no error, then the search still finds the locked
    // item, so the outcome is failed.
    EXPECT_EQ(entry->delete_entry(), DeleteOutcome::failed);
    EXPECT_FALSE(entry->get_secret()) << "the dismissed prompt unlocks nothing";
    // Still there, as the service lists it without unlocking.
    auto other = open("other-account");
    // The counterpart under the same lock: for a pair never stored the search finds nothing, so
    // the outcome is no_entry and not failed.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->delete_entry(), DeleteOutcome::no_entry);
    const auto listed = run_command({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                                     "--object-path", "/org/freedesktop/secrets", "--method",
                                     "org.freedesktop.Secret.Service.SearchItems",
                                     "{'service': '" + service_ + "', 'account': 'https-preview-refresh-v1'}"});
    // The pattern needs an object path right after the opening bracket, which an empty result does
    // not have.
    EXPECT_NE(listed.out.find("[objectpath '/org/freedesktop/secrets/collection/login/"), std::string::npos)
        << listed.out;
}

// In a process of its own, on a bus with no Secret Service and none to start:
// libsecret keeps one connection to the service per process.
[[noreturn]] void open_on_a_bus_without_secret_service() {
    // Starts as true, so the case passes only if open_entry() is seen to fail.
    bool opened = true;
    std::string seen;
    {
        BareSessionBus bus;
        SecretCredentialStore store;
        auto entry = store.open_entry("com.morv.test", "account");
        opened = entry.ok();
        seen = opened ? "opened" : entry.message();
    }
    // Called after the block, because it does not return and the bus would otherwise not be taken
    // down.
    end_case_process(!opened, seen);
}

TEST(SecretCredentialStoreProcessTest, OpeningFailsWhenTheSecretServiceCannotBeReached) {
    // The child starts the test binary anew, without the keyring connection that earlier tests may
    // have made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(open_on_a_bus_without_secret_service(), ::testing::ExitedWithCode(0),
                "seen: Хранилище учётных данных недоступно\\.");
}

}  // namespace
}  // namespace morv
