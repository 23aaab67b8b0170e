// The updater plug-in: its settings from the application's "updater" entry, the
// builder, the evaluation of a release manifest into an update record, the
// verification of a package against a record, and the installer step.
//
// The channel runs only with downgrades refused and the signed version required
// (see update_state.h), so the updater always works that way: a record is made
// only for a release newer than the running version, and a package verifies only
// when its trusted comment names the record's version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/semver.h"
#include "common/url.h"
#include "shell/app.h"
#include "updates/minisign.h"

namespace morv {

struct UpdaterSettings {
    MinisignPublicKey public_key;  // from `pubkey`
    std::string install_mode;      // `windows.installMode`: "basicUi"
};

// The release the updater offers: what the program stores as `pending` and hands
// back for verification and installation.
struct UpdateRecord {
    std::string version;    // canonical semantic-version text, no "v"
    std::string target;
    Url download_url;
    std::string signature;  // base64 text of the package's minisign signature file
    UpdaterSettings settings;
};

class Updater {
public:
    // A failure (the manifest is not acceptable: an unreadable version, notes or
    // date, or, for a newer release, no usable download for the target), nothing
    // (the release is not newer than the running version), or the record.
    // Failure texts are for tests; callers show their own message.
    Result<std::optional<UpdateRecord>> evaluate(const nlohmann::json& manifest) const;

private:
    friend class UpdaterBuilder;
    Updater(UpdaterSettings settings, std::string target, SemVer running_version);

    UpdaterSettings settings_;
    std::string target_;
    SemVer running_version_;
};

class UpdaterBuilder {
public:
    // `settings` is the plug-in's entry (null when there is none).
    UpdaterBuilder(const nlohmann::json* settings, std::string running_version);

    UpdaterBuilder& target(std::string target);
    // Fails when no target was set, the running version is not a semantic
    // version, or the settings are not an object with a readable minisign `pubkey`
    // and a `windows.installMode` of "basicUi".
    Result<Updater> build() const;

private:
    const nlohmann::json* settings_;
    std::string running_version_;
    std::string target_;
};

// The application's "updater" settings with its package version as the running version.
UpdaterBuilder updater_builder(const App& app);

// The record's minisign signature verifies over the package with the record's
// key, and the first "version:" field of its trusted comment names the record's
// version: equal as semantic versions when both texts, without leading "v"
// characters, are ones, else the same text.
bool verify_update(const UpdateRecord& record, std::span<const std::uint8_t> package);

// The platform's installer step with the record's install mode. On success the
// process ends on Windows; elsewhere the platform fails.
Status install_update(UpdaterPlatform& platform, const UpdateRecord& record, std::span<const std::uint8_t> package);

}  // namespace morv
