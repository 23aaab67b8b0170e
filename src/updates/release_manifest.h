// The release reader of the update manifest ("latest.json"): one JSON object with
//   version    text, required: a semantic version; leading "v" characters ignored
//   notes      text, optional
//   pub_date   text, optional: an RFC 3339 date-time
//   platforms  object, optional: per target name an object with `url` and
//              `signature` (base64 text of the package's minisign signature file)
//   url, signature  text: used only when `platforms` is absent, then required.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/semver.h"

namespace morv {

struct Release {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
};

struct ReleaseDownload {
    std::string url;
    std::string signature;
};

// The text without its leading "v" characters, as versions are written in
// manifests and trusted comments.
std::string_view without_leading_v(std::string_view text);

// Version, notes and publication date; none when the manifest is not an object
// or one of them is missing where required, of another type or unreadable.
std::optional<Release> read_release(const nlohmann::json& manifest);

// The download for the target: the `platforms` entry of exactly that name or,
// only when `platforms` is absent, the top-level `url` and `signature`. None when
// that entry or one of its two texts is missing or of another type.
std::optional<ReleaseDownload> read_release_download(const nlohmann::json& manifest, std::string_view target);

}  // namespace morv
