// The stored session in the credential store, and the resume-block marker file
// that blocks resume after a sign-out, before an update and whenever a sign-in
// has started or failed. Callers hold the operation lock of Auth for every
// write, removal or deletion.
#pragma once

#include <memory>
#include <string_view>

#include "auth/auth.h"
#include "auth/session_records.h"
#include "common/result.h"
#include "shell/credential_store.h"

namespace morv {

inline constexpr std::string_view kCredentialService = "com.morv.desktop.auth";
inline constexpr std::string_view kCredentialAccount = "https-preview-refresh-v1";

// The one entry of the stored session in `store` (the shell's credential store),
// or "Системное хранилище недоступно.". Open it anew for each use.
Result<std::unique_ptr<CredentialEntry>> credential_entry(CredentialStore& store);

// Saves the session as a Stored record (its refresh token, valid for
// refresh_expires_in from now) and, once saved, removes the marker.
Status store_session(const Auth& auth, CredentialStore& store, const Session& session);

// Writes "signed-out\n" at auth.marker_path, creating missing folders. Anything
// but a regular file at that path (a link, a FIFO, a folder) is not written.
Status write_marker(const Auth& auth);

// Whether the file system can report the metadata of what stands at the marker's
// path; a symbolic link counts itself, not its target.
bool marker_exists(const Auth& auth);

}  // namespace morv
