/*
 * Keeps the session for a later run as one JSON record in the credential store, next to a marker
 * file that blocks resume. store_session() saves the record first and removes the marker last, so
 * a failed save leaves resume blocked. Failures are turned into fixed messages, and the store's
 * own error text is dropped.
 */
#include "auth/stored_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "common/json_write.h"
#include "common/own_file.h"

namespace morv {
namespace {

constexpr std::string_view kStoreUnavailable = "Системное хранилище недоступно.";
constexpr std::string_view kStoreRefused = "Нет доступа к Keychain / Credential Manager. Вход не сохранён.";
constexpr std::string_view kMarkerNotRemoved = "Не удалось разрешить восстановление сессии.";
constexpr std::string_view kFolderUnavailable = "Хранилище недоступно.";
constexpr std::string_view kMarkerNotWritten = "Не удалось заблокировать восстановление сессии.";

constexpr std::string_view kMarkerContent = "signed-out\n";

Failure failure_of(std::string_view message) { return fail(std::string(message)); }

// The marker file, created or emptied, then written whole.
bool write_marker_file(const std::filesystem::path& path) {
    auto file = OwnFile::open(path, OwnFile::Access::write);
    // Emptying comes first so that longer old content leaves no tail behind the marker's text.
    return file && file->resize(0) && file->write_all(kMarkerContent);
}

}  // namespace

Result<std::unique_ptr<CredentialEntry>> credential_entry(CredentialStore& store) {
    auto entry = store.open_entry(kCredentialService, kCredentialAccount);
    if (!entry) return failure_of(kStoreUnavailable);
    return std::move(entry).value();
}

Status store_session(const Auth& auth, CredentialStore& store, const Session& session) {
    // For example, 1'700'000'000 now plus 600 seconds gives 1'700'000'600.
    const std::uint64_t expires = auth.clock.unix_now() + session.refresh_expires_in;
    JsonObjectWriter writer;
    writer.text("origin", auth.origin)
        .text("user_id", session.user_id.view())
        .text("refresh_token", session.refresh_token.view())
        .unsigned_integer("expires", expires);
    const SecretString json = std::move(writer).finish();
    {
        auto entry = credential_entry(store);
        if (!entry) return entry.failure();
        if (!(*entry)->set_secret(json.view())) return failure_of(kStoreRefused);
    }
    // unlink() does not remove a folder; one at this path is reported although the record is
    // already saved.
    if (marker_exists(auth) && ::unlink(auth.marker_path.c_str()) != 0) return failure_of(kMarkerNotRemoved);
    return success();
}

Status write_marker(const Auth& auth) {
    const std::filesystem::path folder = auth.marker_path.parent_path();
    // A bare file name has no parent path and is refused before anything is created.
    if (folder.empty()) return failure_of(kFolderUnavailable);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure_of(kFolderUnavailable);
    if (!write_marker_file(auth.marker_path)) return failure_of(kMarkerNotWritten);
    return success();
}

bool marker_exists(const Auth& auth) {
    struct stat info {};
    // Any lstat() failure counts as absent, not just a missing file.
    return ::lstat(auth.marker_path.c_str(), &info) == 0;
}

}  // namespace morv
