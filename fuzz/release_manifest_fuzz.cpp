// The update manifest as the update check reads it: the JSON value, then the
// release and the download of the platform target.
#include "common/json_read.h"
#include "common/semver.h"
#include "fuzz_check.h"
#include "updates/release_manifest.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto manifest = morv::read_json_value(morv::fuzz::input_text(data, size));
    if (!manifest) return 0;
    if (const auto release = morv::read_release(*manifest)) {
        require(morv::parse_semver(morv::to_string(release->version)) == release->version,
                "the release's version writes and reads back equal");
    }
    static_cast<void>(morv::read_release_download(*manifest, "windows-x86_64"));
    return 0;
}
