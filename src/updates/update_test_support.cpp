/*
 * Supplies the update tests with real signatures, matching settings and a fixture that publishes
 * releases on a local HTTPS server. Keys and signatures come from the minisign program, run as a
 * child process on files in a temporary folder that MinisignKeys owns. The fixture ties the parts
 * together: the server's origin and the generated public key go into the application context, and
 * the same origin goes into the channel configuration, which enables the channel. A release is
 * then built, signed, published and checked, in that order. Problems in the support code itself
 * are thrown as exceptions.
 */
#include "updates/update_test_support.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/crypto.h"
#include "updates/update_check.h"

// POSIX leaves this declaration to the program; the child process inherits the environment through
// it.
extern char** environ;

namespace morv::testing {
namespace {

// Builds the exception but does not throw it; the callers do.
std::runtime_error support_error(const std::string& what) { return std::runtime_error("update test support: " + what); }

// Runs the program to its end with its input and output on /dev/null.
void run_tool(const std::vector<std::string>& argv) {
    // Holds pointers into the strings of `argv`, which must stay unchanged until the process has
    // been started. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> raw;
    for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. It
    // returns an error number and not -1, hence the comparison with 0.
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    // Released before the result is examined, so that the throw below does not leak it.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw support_error("cannot start " + argv[0]);
    int status = 0;
    // Waiting also collects the child. Death by a signal counts as a failure just like a non-zero
    // exit code. The message reads argv[1], so callers pass at least one argument after the
    // program.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw support_error(argv[0] + " " + argv[1] + " failed");
    }
}

std::vector<std::uint8_t> read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw support_error("cannot read " + file.string());
    // The braces select the constructor that takes a range, which reads to the end of the stream;
    // an empty file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The flush brings out errors of buffered writes, which the stream's destructor would swallow.
    if (!out.flush()) throw support_error("cannot write " + file.string());
}

std::filesystem::path make_temp_dir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
    // afterwards holds the name of the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "morv-updates.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw support_error("cannot make a temporary folder");
    return pattern;
}

}  // namespace

// Keeps the build's built-in key but points the fetches at the local server and makes them trust
// its certificate.
UpdateChannelConfig local_channel_config(const HttpsStub& server) {
    return UpdateChannelConfig{server.origin(), default_update_channel_config().built_in_key,
                               FetchSettings{server.trust_anchor().string()}};
}

MinisignKeys::MinisignKeys() : dir_(make_temp_dir()) {
    // The destructor does not run for an object whose constructor throws, so the folder has to be
    // removed here.
    try {
        // -W creates a key without a password. Otherwise the program would ask for one, and its
        // input is /dev/null.
        run_tool({MORV_MINISIGN, "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
        // The setting holds the whole public key file in base64, its comment line included.
        pubkey_setting_ = base64_encode(read_whole(dir_ / "key.pub"));
    } catch (...) {
        std::filesystem::remove_all(dir_);
        throw;
    }
}

MinisignKeys::~MinisignKeys() {
    // With an error code remove_all reports failures without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// The signature goes to one fixed file in the key folder and is replaced by the next call, so one
// object must not sign from two threads at once. The result is the whole signature file in base64;
// `legacy` selects minisign's older format.
std::string MinisignKeys::sign_file(const std::filesystem::path& file, const std::string& trusted_comment,
                                    bool legacy) const {
    const auto signature_file = dir_ / "package.minisig";
    std::vector<std::string> argv = {MORV_MINISIGN, "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                     "-x", signature_file.string(), "-t", trusted_comment};
    if (legacy) argv.emplace_back("-l");
    run_tool(argv);
    return base64_encode(read_whole(signature_file));
}

std::string MinisignKeys::sign(std::span<const std::uint8_t> bytes, const std::string& trusted_comment,
                               bool legacy) const {
    const auto file = dir_ / "package";
    // minisign signs files only, so the bytes are written out first and removed again after
    // signing.
    write_whole(file, bytes);
    std::string signature = sign_file(file, trusted_comment, legacy);
    std::filesystem::remove(file);
    return signature;
}

// Signs `size` copies of `fill` without holding them all in memory, which suits very large
// packages.
std::string MinisignKeys::sign_filled(std::size_t size, char fill, const std::string& trusted_comment) const {
    const auto file = dir_ / "filled";
    {
        // The enclosing block closes the file before minisign reads it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string block(std::size_t{1} << 20, fill);
        // Writes blocks of 1 MiB and then the rest: 2500000 bytes become 1048576, 1048576 and
        // 402848. A size of 0 leaves an empty file.
        for (std::size_t left = size; left > 0;) {
            const std::size_t count = std::min(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(count));
            left -= count;
        }
        if (!out.flush()) throw support_error("cannot write " + file.string());
    }
    std::string signature = sign_file(file, trusted_comment);
    std::filesystem::remove(file);
    return signature;
}

// The fields are separated by tabs, and the version appears twice: in the file name and in its own
// field.
std::string version_comment(const std::string& version) {
    return "timestamp:1767225600\tfile:MORV-Desktop-" + version + "-windows-x64-setup.exe\tversion:" + version;
}

// The content differs from call to call, so tests compare against the release they were given and
// not against fixed bytes.
std::vector<std::uint8_t> random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    os_random_bytes(bytes);
    return bytes;
}

// These are the three values the enabling rule asks of this entry.
nlohmann::json distribution_settings(const std::string& downloads_origin) {
    return {{"channel", "preview"}, {"enabled", true}, {"origin", downloads_origin}};
}

// The single endpoint in inner braces becomes a JSON array, while the nested pair under "windows"
// becomes an object. The install mode given here is the one the install test expects to see at the
// updater.
nlohmann::json updater_settings(const std::string& downloads_origin, const std::string& pubkey) {
    return {{"allowDowngrades", false},
            {"endpoints", {downloads_origin + std::string(kManifestPath)}},
            {"pubkey", pubkey},
            {"requireSignedVersion", true},
            {"windows", {{"installMode", "basicUi"}}}};
}

AppContext update_channel_context(const std::string& downloads_origin, const std::string& pubkey) {
    AppContext context;
    // The running version is 0.6.0, so an offered 0.7.0 is an upgrade.
    context.identity = {"MORV Preview", "0.6.0", "com.morv.desktop"};
    context.package = {"MORV Preview", "0.6.0", "", "MORV isolated desktop shell evaluation", "morv-desktop-poc"};
    context.plugin_settings["desktopDistribution"] = distribution_settings(downloads_origin);
    context.plugin_settings["updater"] = updater_settings(downloads_origin, pubkey);
    return context;
}

// Used for the address in the manifest and for the route on the server, which must agree for a
// download to succeed.
std::string windows_package_path(const std::string& version) {
    return "/releases/" + version + "/MORV-Desktop-" + version + "-windows-x64-setup.exe";
}

// Puts the address and the signature in as given, so a manifest can also carry values that do not
// belong together.
nlohmann::json windows_manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return {{"version", version},
            {"notes", "Исправления."},
            {"pub_date", "2026-01-01T00:00:00Z"},
            {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
}

// Base64, because a JSON text cannot carry arbitrary bytes.
nlohmann::json bytes_answer(std::span<const std::uint8_t> bytes) {
    return {{"status", 200}, {"body_base64", base64_encode(bytes)}};
}

// Server and keys must exist before the application context is made from them, and the application
// before the state that reads its context. Both the context and the channel configuration take
// their origin from the same server; if they differed, the channel would be disabled.
UpdateChannelTest::UpdateChannelTest()
    : app(std::make_shared<FakeApp>(update_channel_context(server.origin(), keys.pubkey_setting()))),
      state(new_update_state(app->context(), local_channel_config(server))) {
    // Matches the one platform that windows_manifest lists.
    app->updater().set_target("windows-x86_64");
}

UpdateChannelTest::Published UpdateChannelTest::signed_release(const std::string& version, std::size_t size) {
    // The signature starts empty because it is computed from the package bytes stored in this same
    // object.
    Published release{version, server.origin() + windows_package_path(version), random_bytes(size), {}};
    release.signature = keys.sign(release.package, version_comment(version));
    return release;
}

void UpdateChannelTest::publish(const Published& release) {
    // The manifest is served as text and the package as base64, each under its own path.
    serve({{std::string(kManifestPath),
            {{"status", 200}, {"body", windows_manifest(release.version, release.url, release.signature).dump()}}},
           {windows_package_path(release.version), bytes_answer(release.package)}});
}

UpdateChannelTest::Published UpdateChannelTest::check_offering_release() {
    Published release = signed_release();
    publish(release);
    const Status checked = run_update_check(*state, app);
    // Throws so that a test does not continue without an offered release and fail later for an
    // unrelated reason.
    if (!checked) throw support_error("the check failed: " + checked.message());
    return release;
}

}  // namespace morv::testing
