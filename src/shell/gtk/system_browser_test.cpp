/*
 * Tests the launch through a real desktop entry: the fixture installs a shell script as the https
 * handler, and the test compares what the script wrote with the address. The script is a process
 * of its own, so its output is waited for. The desktop entry and the defaults file lie outside the
 * temporary folder, so TearDown removes them itself.
 */
#include "shell/gtk/system_browser.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/gtk/desktop_test_support.h"

namespace morv {
namespace {

using testing::TemporaryFolder;
using testing::iterate_until;

void write_file(const std::filesystem::path& path, const std::string& content) {
    // An output stream creates the file but not its folders.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// A file that does not exist yet reads as an empty string, which lets a test poll for it.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A stand-in browser, registered in the session's own data and configuration
// folders as the default handler of https addresses, that writes down what it gets.
class SystemBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The quoted "$@" prints one line for each argument, so an address split in two would show
        // up as two lines.
        write_file(browser_, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened_.string() + "'\n");
        // The Exec line runs the script directly, so it needs the execute permission.
        std::filesystem::permissions(browser_, std::filesystem::perms::owner_all);
        write_file(desktop_entry_, "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" +
                                       browser_.string() + " %u\nMimeType=x-scheme-handler/https;\n");
        write_file(mime_defaults_, "[Default Applications]\nx-scheme-handler/https=morv-test-browser.desktop\n");
    }

    void TearDown() override {
        std::filesystem::remove(desktop_entry_);
        std::filesystem::remove(mime_defaults_);
    }

    // Declared before the paths, since members are initialised in this order and two of them are
    // built from the folder.
    TemporaryFolder folder_;
    std::filesystem::path browser_ = folder_.path() / "browser.sh";
    std::filesystem::path opened_ = folder_.path() / "opened.txt";
    std::filesystem::path desktop_entry_ =
        std::filesystem::path(g_get_user_data_dir()) / "applications" / "morv-test-browser.desktop";
    std::filesystem::path mime_defaults_ = std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list";
};

TEST_F(SystemBrowserTest, DefaultHandlerGetsTheWholeAddressAsOneArgument) {
    // The address holds ampersands, which an unquoted shell command would break at, and percent
    // escapes and a plus sign, which must arrive undecoded.
    const std::string address =
        "https://localhost:18443/desktop/authorize?client_id=morv-desktop"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback&code_challenge_method=S256&state=a+b";
    auto opened = open_in_default_browser(address);
    ASSERT_TRUE(opened) << opened.message();
    // The script writes the newline last, so its presence means that the whole line is there.
    EXPECT_TRUE(iterate_until([&] { return read_file(opened_).ends_with('\n'); }));
    EXPECT_EQ(read_file(opened_), address + "\n");
}

TEST_F(SystemBrowserTest, AddressWithoutAHandlerFails) {
    // The launch fails in GIO because no application is registered for this scheme.
    auto opened = open_in_default_browser("morv-unhandled-scheme://nowhere");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.message(), "Не удалось открыть системный браузер.");
}

}  // namespace
}  // namespace morv
