/*
 * Runs the file functions against real files in a fresh temporary folder. Each test makes its own
 * folder "own" and a neighbour file "outside", and the table of odd files puts links, a FIFO, a
 * socket or a folder where a regular file is expected. Three of the tests loop over that table,
 * removing what they made at the end of each round so that the next one can use the same names.
 * After each round they check that the neighbour file kept its bytes.
 */
#include "common/own_file.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace morv {
namespace {

namespace fs = std::filesystem;

std::string contents_of(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Binding creates the socket's entry in the file system, and that entry stays after the descriptor
// is closed. The ASSERT macros return only from this function, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void make_socket(const fs::path& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that the zeroed array still ends it with a zero
    // byte.
    ASSERT_LT(at.string().size(), sizeof(address.sun_path));
    at.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

// What may stand at a file's name instead of the file.
struct Odd {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& outside)> make;
};

// `at` is the name under test and must be free when `make` runs. The dangling link points to the
// outside path with ".none" added, a file that would come into being if an open with O_CREAT
// followed the link.
const std::vector<Odd>& odd_files() {
    static const std::vector<Odd> odd = {
        {"symbolic link to an outside file", [](const fs::path& at, const fs::path& out) { fs::create_symlink(out, at); }},
        {"dangling symbolic link",
         [](const fs::path& at, const fs::path& out) { fs::create_symlink(out.string() + ".none", at); }},
        {"hard link to an outside file", [](const fs::path& at, const fs::path& out) { fs::create_hard_link(out, at); }},
        {"FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"socket", [](const fs::path& at, const fs::path&) { make_socket(at); }},
        {"folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "inside"); }},
    };
    return odd;
}

// A folder of the program's own and, beside it, a file that must never change.
class OwnFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morv-own-file.XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer, and
        // `pattern` holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directory(own());
        put(outside(), kOutsideBytes);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path own() const { return root_ / "own"; }
    fs::path outside() const { return root_ / "outside"; }
    void expect_outside_unchanged() const {
        EXPECT_EQ(contents_of(outside()), kOutsideBytes);
        // Catches a write that went through the dangling link and created its target.
        EXPECT_FALSE(fs::exists(outside().string() + ".none"));
    }

    static constexpr const char* kOutsideBytes = "outside the folder\n";

private:
    fs::path root_;
};

TEST_F(OwnFileTest, RegularFileIsReadWrittenAndAppended) {
    const auto path = own() / "file";
    {
        auto created = OwnFile::open(path, OwnFile::Access::write);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->size(), 0u);
        EXPECT_TRUE(created->write_all("first\n"));
    }
    {
        auto appended = OwnFile::open(path, OwnFile::Access::append);
        ASSERT_TRUE(appended);
        // "first\n" is 6 bytes: opening for append keeps what is there.
        EXPECT_EQ(appended->size(), 6u);
        EXPECT_TRUE(appended->write_all("second\n"));
    }
    EXPECT_EQ(read_own_file(path, 100), "first\nsecond\n");
    // The limit cuts the content short without an error.
    EXPECT_EQ(read_own_file(path, 5), "first");
    {
        auto rewritten = OwnFile::open(path, OwnFile::Access::write);
        ASSERT_TRUE(rewritten);
        // Opening for write does not truncate. Without the resize, "new\n" would cover only the
        // first 4 bytes of "first\nsecond\n" and the rest would remain.
        ASSERT_TRUE(rewritten->resize(0));
        EXPECT_TRUE(rewritten->write_all("new\n"));
    }
    EXPECT_EQ(contents_of(path), "new\n");
    EXPECT_FALSE(OwnFile::open(own() / "missing", OwnFile::Access::read));
    EXPECT_EQ(read_own_file(own() / "missing", 10), std::nullopt);
}

TEST_F(OwnFileTest, NothingButARegularFileOfOneNameIsOpened) {
    for (const Odd& odd : odd_files()) {
        SCOPED_TRACE(odd.what);
        const auto path = own() / "file";
        ASSERT_NO_FATAL_FAILURE(odd.make(path, outside()));
        // Reading through a second name of a regular file changes nothing; writing would.
        const bool hard_link = fs::hard_link_count(outside()) > 1;
        // The hard link is the one case that may be read. The FIFO opens for reading at once and
        // is then turned down by its type, while opening it for writing fails because nobody reads
        // from it.
        EXPECT_EQ(OwnFile::open(path, OwnFile::Access::read).has_value(), hard_link);
        EXPECT_FALSE(OwnFile::open(path, OwnFile::Access::write));
        EXPECT_FALSE(OwnFile::open(path, OwnFile::Access::append));
        expect_outside_unchanged();
        // Also drops the extra hard link, so the outside file's link count is back to 1 for the
        // next round.
        fs::remove_all(path);
    }
}

TEST_F(OwnFileTest, ReplacingCreatesTheTemporaryAnewWhateverStoodThere) {
    for (const Odd& odd : odd_files()) {
        SCOPED_TRACE(odd.what);
        const auto path = own() / "setting";
        const auto temporary = own() / "setting.tmp";
        put(path, "old\n");
        ASSERT_NO_FATAL_FAILURE(odd.make(temporary, outside()));
        // symlink_status looks at the entry itself, so a link is judged as a link and not by its
        // target.
        const bool folder = fs::is_directory(fs::symlink_status(temporary));
        // Only a folder resists the unlink; the call then returns false before anything is
        // written, and "old\n" stays at `path`.
        EXPECT_EQ(replace_own_file(path, temporary, "new\n", 0600), !folder);
        EXPECT_EQ(contents_of(path), folder ? "old\n" : "new\n");
        // After a success the rename has taken the temporary name away. Following links here would
        // let a leftover dangling link pass as missing.
        EXPECT_EQ(fs::exists(fs::symlink_status(temporary)), folder);
        if (!folder) {
            // The new file carries the mode passed in, 0600, and not that of the file it replaced.
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
        expect_outside_unchanged();
        fs::remove_all(temporary);
    }
}

TEST_F(OwnFileTest, ReplacingPutsTheFileInPlaceOfAnythingButAFolder) {
    for (const Odd& odd : odd_files()) {
        SCOPED_TRACE(odd.what);
        const auto path = own() / "setting";
        const auto temporary = own() / "setting.tmp";
        ASSERT_NO_FATAL_FAILURE(odd.make(path, outside()));
        const bool folder = fs::is_directory(fs::symlink_status(path));
        // A rename cannot put a regular file over a folder. Over a link it replaces the link
        // itself, so the file the link points to is not touched.
        EXPECT_EQ(replace_own_file(path, temporary, "new\n", 0600), !folder);
        if (folder) {
            // The rename failed; the temporary file stays until the next attempt replaces it.
            EXPECT_EQ(contents_of(temporary), "new\n");
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(contents_of(path), "new\n");
        }
        expect_outside_unchanged();
        fs::remove_all(path);
        fs::remove_all(temporary);
    }
}

}  // namespace
}  // namespace morv
