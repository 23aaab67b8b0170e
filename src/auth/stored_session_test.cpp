/*
 * Checks the saving of the session record and the handling of the marker file, with a fake
 * credential store, a fixed clock and a real temporary folder. The tests follow the order that
 * store_session() keeps: the record is saved first and the marker removed afterwards, so each
 * failure leaves a known combination of the two. The marker tests put files, folders, links and a
 * FIFO in the way and expect a fixed message for each. One test also watches released heap memory
 * for the refresh token.
 */
#include "auth/stored_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include "common/manual_clock.h"
#include "shell/testing/fake_credential_store.h"
#include "released_memory.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNow = 1'700'000'000;
// 42 letters and an underscore give 43 characters, the length of the other tokens. The text
// differs from theirs, so a search of memory for it cannot match another field.
const std::string kRefresh = std::string(42, 'R') + "_";

Session make_session() {
    Session session;
    session.user_id = SecretString("user-1");
    session.access_token = SecretString(std::string(43, 'A'));
    session.refresh_token = SecretString(kRefresh);
    session.web_session = SecretString(std::string(43, 'W'));
    session.expires_in = 300;
    session.web_expires_in = 30;
    session.refresh_expires_in = 86'400;
    return session;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Gives each test an empty store, a temporary folder and an Auth whose marker lies in a subfolder
// that does not exist yet.
class StoredSessionTest : public ::testing::Test {
protected:
    StoredSessionTest() {
        // mkdtemp() replaces the six X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "morv-auth.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        auth_ = make_auth(dir_ / "data" / "signed-out");
    }
    ~StoredSessionTest() override { fs::remove_all(dir_); }

    std::shared_ptr<Auth> make_auth(fs::path marker) {
        // The Auth is given the address of clock_, which is declared before auth_ and therefore
        // destroyed after it.
        auto auth = new_auth(std::move(marker), AuthConfig{"https://account.test:18443", "", &clock_});
        if (!auth) throw std::runtime_error(auth.message());
        return *auth;
    }

    std::optional<std::string> stored_secret() const {
        return store_.secret(kCredentialService, kCredentialAccount);
    }

    fs::path dir_;
    ManualClock clock_{kNow};
    morv::testing::FakeCredentialStore store_;
    std::shared_ptr<Auth> auth_;
};

TEST_F(StoredSessionTest, SavesTheRecordUnderTheFixedEntry) {
    ASSERT_TRUE(store_session(*auth_, store_, make_session()));
    // The expiry is 1'700'000'000 + 86'400 = 1'700'086'400, written as a plain number.
    EXPECT_EQ(stored_secret(), R"({"origin":"https://account.test:18443","user_id":"user-1","refresh_token":")" +
                                   kRefresh + R"(","expires":1700086400})");
    const auto record = store_.record();
    EXPECT_NE(std::find(record.begin(), record.end(), "open com.morv.desktop.auth/https-preview-refresh-v1"),
              record.end());
    auto stored = parse_stored(*stored_secret());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->origin.view(), auth_->origin);
    EXPECT_EQ(stored->expires, kNow + 86'400);
    EXPECT_FALSE(marker_exists(*auth_));
}

TEST_F(StoredSessionTest, ASavedSessionRemovesTheMarker) {
    ASSERT_TRUE(write_marker(*auth_));
    ASSERT_TRUE(marker_exists(*auth_));
    ASSERT_TRUE(store_session(*auth_, store_, make_session()));
    EXPECT_FALSE(marker_exists(*auth_));
    EXPECT_TRUE(stored_secret());
}

TEST_F(StoredSessionTest, AMarkerThatCannotBeRemovedStaysAndIsReported) {
    // The marker path becomes a folder with something in it: it counts as an existing marker, but
    // unlink() cannot remove it.
    fs::create_directories(auth_->marker_path / "inside");
    const Status status = store_session(*auth_, store_, make_session());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.message(), "Не удалось разрешить восстановление сессии.");
    // The record was saved before the removal failed, so both it and the marker are present; the
    // marker still blocks resume.
    EXPECT_TRUE(stored_secret());
    EXPECT_TRUE(marker_exists(*auth_));
}

TEST_F(StoredSessionTest, AFailedSaveLeavesTheMarker) {
    struct Case {
        const char* operation;
        const char* message;
    };
    const Case cases[] = {
        {"open", "Системное хранилище недоступно."},
        {"set", "Нет доступа к Keychain / Credential Manager. Вход не сохранён."},
    };
    ASSERT_TRUE(write_marker(*auth_));
    for (const auto& test_case : cases) {
        // The text given here must not reach the caller: the messages expected are the fixed ones
        // of stored_session.cpp.
        store_.fail(test_case.operation, "the store's own words");
        const Status status = store_session(*auth_, store_, make_session());
        // The switch is set back so that the next case fails at its own operation and not at this
        // one.
        store_.succeed(test_case.operation);
        ASSERT_FALSE(status) << test_case.operation;
        EXPECT_EQ(status.message(), test_case.message);
        EXPECT_TRUE(marker_exists(*auth_));
        EXPECT_FALSE(stored_secret());
    }
}

TEST_F(StoredSessionTest, CredentialEntryHidesTheStoresError) {
    store_.fail("open", "the store's own words");
    auto entry = credential_entry(store_);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.message(), "Системное хранилище недоступно.");
    store_.succeed("open");
    EXPECT_TRUE(credential_entry(store_));
}

// The record's text is written in wiped storage only: no heap block given back
// holds the refresh token, whether the store takes the text or fails.
TEST_F(StoredSessionTest, WipesTheRecordTextOnEveryPath) {
    const Session session = make_session();
    // The empty name stands for the run in which nothing fails.
    for (const char* failing : {"", "open", "set"}) {
        if (*failing) store_.fail(failing);
        {
            // The watch starts after the session was made and ends before it is destroyed, so it
            // sees just the blocks released while saving.
            testing::ReleasedMemoryWatch watch{kRefresh};
            (void)store_session(*auth_, store_, session);
            // Without any released block the next check would pass without having looked at
            // anything.
            EXPECT_GT(watch.blocks_released(), 0) << failing;
            EXPECT_EQ(watch.blocks_holding_a_secret(), 0) << failing;
        }
        if (*failing) store_.succeed(failing);
    }
}

TEST_F(StoredSessionTest, WriteMarkerCreatesMissingFolders) {
    auto auth = make_auth(dir_ / "a" / "b" / "c" / "signed-out");
    ASSERT_TRUE(write_marker(*auth));
    EXPECT_EQ(read_file(auth->marker_path), "signed-out\n");
    EXPECT_TRUE(marker_exists(*auth));
}

TEST_F(StoredSessionTest, WritingTheMarkerTwiceLeavesOneElevenByteFile) {
    ASSERT_TRUE(write_marker(*auth_));
    ASSERT_TRUE(write_marker(*auth_));
    // "signed-out" is 10 characters and the line break makes 11; appending on the second write
    // would give 22.
    EXPECT_EQ(fs::file_size(auth_->marker_path), 11u);
    // One directory entry means that writing leaves no temporary file beside the marker.
    EXPECT_EQ(std::distance(fs::directory_iterator(auth_->marker_path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StoredSessionTest, WriteMarkerReplacesOtherContent) {
    fs::create_directories(auth_->marker_path.parent_path());
    // The old content is longer than the new, so writing over it without emptying the file first
    // would leave 89 of the 100 letters.
    std::ofstream(auth_->marker_path) << std::string(100, 'x');
    ASSERT_TRUE(write_marker(*auth_));
    EXPECT_EQ(read_file(auth_->marker_path), "signed-out\n");
}

TEST_F(StoredSessionTest, WriteMarkerFailures) {
    std::ofstream(dir_ / "plain-file") << "x";
    fs::create_directories(dir_ / "folder" / "signed-out");
    fs::create_directories(dir_ / "link");
    fs::create_symlink(dir_ / "plain-file", dir_ / "link" / "signed-out");
    fs::create_directories(dir_ / "fifo");
    // Nobody reads from this FIFO, so an ordinary blocking open for writing would hang the test
    // instead of failing.
    ASSERT_EQ(mkfifo((dir_ / "fifo" / "signed-out").c_str(), 0600), 0);
    struct Case {
        fs::path marker;
        const char* message;
    };
    // The first two fail at the folder: a bare name has no parent, and a plain file cannot be one.
    // The other three have a proper folder, but what stands at the marker's name is not a regular
    // file, so the write is refused.
    const Case cases[] = {
        {"signed-out", "Хранилище недоступно."},
        {dir_ / "plain-file" / "signed-out", "Хранилище недоступно."},
        {dir_ / "folder" / "signed-out", "Не удалось заблокировать восстановление сессии."},
        {dir_ / "link" / "signed-out", "Не удалось заблокировать восстановление сессии."},
        {dir_ / "fifo" / "signed-out", "Не удалось заблокировать восстановление сессии."},
    };
    for (const auto& test_case : cases) {
        auto auth = make_auth(test_case.marker);
        const Status status = write_marker(*auth);
        ASSERT_FALSE(status) << test_case.marker;
        EXPECT_EQ(status.message(), test_case.message) << test_case.marker;
        // The file the link leads to is not written through it.
        EXPECT_EQ(read_file(dir_ / "plain-file"), "x") << test_case.marker;
    }
}

// A link at the marker's name, which the marker's writer refuses to follow, blocks
// resume too, even when it leads nowhere.
TEST_F(StoredSessionTest, TheMarkerExistsWheneverItsMetadataCanBeRead) {
    EXPECT_FALSE(marker_exists(*auth_));
    // A folder at the marker's path counts as a marker, since only the metadata is asked for and
    // not the kind of file.
    fs::create_directories(auth_->marker_path);
    EXPECT_TRUE(marker_exists(*auth_));
    fs::remove(auth_->marker_path);
    // The target does not exist, so a check that followed the link would report no marker.
    fs::create_symlink(dir_ / "nowhere", auth_->marker_path);
    EXPECT_TRUE(marker_exists(*auth_));
}

}  // namespace
}  // namespace morv
