/*
 * Runs the address rule over a table of cases, then checks its default origin. Most refused rows
 * start from an acceptable address and spoil one part of it, so a failure points at the test that
 * stopped working. The accepted rows cover both targets and spellings that parsing evens out, such
 * as a default port written out or a host in upper case.
 */
#include "updates/allowed_update_url.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

// Passed explicitly for the table, so its cases hold whatever downloads origin the build is
// configured with.
constexpr std::string_view kOrigin = "https://downloads.morv.example";
// The acceptable Windows address; the target cases reuse it unchanged, so only the target can
// cause their refusal.
constexpr const char* kWindowsUrl = "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe";

// One row of the table: an address with the version and target it is checked against, and the
// expected verdict.
struct AddressCase {
    // Names the case in the failure output.
    const char* what;
    const char* url;
    // Given apart from the address, so that a row can make the two disagree, for example version
    // 0.7.0 against a path for 0.7.1.
    const char* version;
    // Compared as written: "Windows-x86_64" is an unknown target.
    const char* target;
    // True also for addresses that differ in spelling but are equal once parsed, such as one whose
    // "0.6.0/.." segments cancel out.
    bool allowed;
};

// In the order of the rule's tests: target, version, origin, user name,
// password, query, fragment, path.
const AddressCase kAddressCases[] = {
    {"windows release", kWindowsUrl, "0.7.0", "windows-x86_64", true},
    {"macOS release", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-macos-arm64.app.tar.gz",
     "0.7.0", "darwin-aarch64", true},
    // 1. target
    {"unknown target", kWindowsUrl, "0.7.0", "windows-aarch64", false},
    {"target in other letter case", kWindowsUrl, "0.7.0", "Windows-x86_64", false},
    {"empty target", kWindowsUrl, "0.7.0", "", false},
    {"windows file for the macOS target", kWindowsUrl, "0.7.0", "darwin-aarch64", false},
    // 2. version
    {"pre-release", "https://downloads.morv.example/releases/0.7.0-beta.1/MORV-Desktop-0.7.0-beta.1-windows-x64-setup.exe",
     "0.7.0-beta.1", "windows-x86_64", false},
    {"build metadata", "https://downloads.morv.example/releases/0.7.0+build5/MORV-Desktop-0.7.0+build5-windows-x64-setup.exe",
     "0.7.0+build5", "windows-x86_64", false},
    {"leading v", "https://downloads.morv.example/releases/v0.7.0/MORV-Desktop-v0.7.0-windows-x64-setup.exe", "v0.7.0",
     "windows-x86_64", false},
    {"not a semantic version", "https://downloads.morv.example/releases/0.7/MORV-Desktop-0.7-windows-x64-setup.exe", "0.7",
     "windows-x86_64", false},
    // 3. origin
    {"plain HTTP", "http://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe", "0.7.0",
     "windows-x86_64", false},
    {"another host", "https://mirror.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe", "0.7.0",
     "windows-x86_64", false},
    {"a subdomain of the host", "https://x.downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    {"non-default port", "https://downloads.morv.example:8443/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    {"default port written out", "https://downloads.morv.example:443/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", true},
    {"host in upper case", "https://DOWNLOADS.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", true},
    // 4. user name
    {"user name", "https://qa@downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe", "0.7.0",
     "windows-x86_64", false},
    {"empty user name", "https://@downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", true},
    // 5. password
    {"password", "https://:secret@downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    // 6. query
    {"empty query", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe?", "0.7.0",
     "windows-x86_64", false},
    {"query", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe?mirror=1", "0.7.0",
     "windows-x86_64", false},
    // 7. fragment
    {"empty fragment", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe#", "0.7.0",
     "windows-x86_64", false},
    {"fragment", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe#top", "0.7.0",
     "windows-x86_64", false},
    // 8. path
    {"another file name", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-installer.exe",
     "0.7.0", "windows-x86_64", false},
    {"prefix in other letter case", "https://downloads.morv.example/releases/0.7.0/morv-desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    {"trailing slash", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe/",
     "0.7.0", "windows-x86_64", false},
    {"path of another version", "https://downloads.morv.example/releases/0.7.1/MORV-Desktop-0.7.1-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    {"versions in the path differ", "https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.1-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    {"dot segments normalised away",
     "https://downloads.morv.example/releases/0.6.0/../0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe", "0.7.0",
     "windows-x86_64", true},
    {"percent-encoded hyphen", "https://downloads.morv.example/releases/0.7.0/MORV%2DDesktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
    {"path below the release folder", "https://downloads.morv.example/releases/0.7.0/x/MORV-Desktop-0.7.0-windows-x64-setup.exe",
     "0.7.0", "windows-x86_64", false},
};

// A new condition in the rule needs a row here that breaks that condition alone; otherwise another
// condition could refuse the address and hide its absence.
TEST(AllowedUpdateUrl, FollowsTheRuleCaseByCase) {
    for (const auto& test_case : kAddressCases) {
        // All rows share the same assertions, so without the trace a failure would not tell which
        // row it came from.
        SCOPED_TRACE(test_case.what);
        const auto url = parse_url(test_case.url);
        // Every address in the table has to parse, the refused ones included: the refusal must
        // come from the rule, not from the parser. The assertion also guards the dereference
        // below, and a row that fails to parse ends the test there.
        ASSERT_TRUE(url);
        // A wrong verdict is reported without stopping, so one run shows all the rows that
        // disagree.
        EXPECT_EQ(is_allowed_update_url(*url, test_case.version, test_case.target, kOrigin), test_case.allowed);
    }
}

// Leaves out the origin argument, which the table always passes, to check the default taken from
// the build settings.
TEST(AllowedUpdateUrl, ComparesWithTheBuildsDownloadsOriginByDefault) {
    const std::string path = "/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe";
    // Built from the setting itself, so the test keeps working when the build names another
    // origin.
    const auto on_build_origin = parse_url(std::string(build::kDownloadsOrigin) + path);
    // Shares the path with the first address, which leaves the origin as the only difference
    // between the two verdicts.
    const auto elsewhere = parse_url("https://elsewhere.morv.example" + path);
    // Both must have parsed before either is dereferenced.
    ASSERT_TRUE(on_build_origin && elsewhere);
    EXPECT_TRUE(is_allowed_update_url(*on_build_origin, "0.7.0", "windows-x86_64"));
    EXPECT_FALSE(is_allowed_update_url(*elsewhere, "0.7.0", "windows-x86_64"));
}

}  // namespace
}  // namespace morv
