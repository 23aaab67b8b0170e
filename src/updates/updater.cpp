/*
 * Turns the plug-in settings into an updater, a release manifest into the record of an offered
 * release, and a package into a yes or no before it is installed. The builder checks the settings
 * once, so an Updater holds a parsed key and a known install mode and copies both into the records
 * it makes. Verification and installation therefore need only the record and the package bytes.
 * Installing does not check the bytes itself, so verify_update has to come before install_update.
 */
#include "updates/updater.h"

#include <string_view>
#include <utility>

#include "updates/release_manifest.h"

namespace morv {
namespace {

// The one install mode the program knows; without it the updater is not built.
constexpr std::string_view kInstallMode = "basicUi";
// Matched by exact letters at the very start of a field: "Version:" and " version:" do not count.
constexpr std::string_view kVersionField = "version:";

// The type tests come before the value is read as text, because nlohmann::json throws when a value
// of another type is asked for a string.
std::optional<std::string> install_mode_of(const nlohmann::json& settings) {
    const auto windows = settings.find("windows");
    if (windows == settings.end() || !windows->is_object()) return std::nullopt;
    const auto mode = windows->find("installMode");
    if (mode == windows->end() || !mode->is_string() || mode->get<std::string>() != kInstallMode) return std::nullopt;
    return std::string(kInstallMode);
}

// The text after "version:" in the first tab-separated field that begins with it.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
    // For "timestamp:1\tversion:0.7.0" the first pass drops "timestamp:1" and its tab, and the
    // second returns "0.7.0". The result is a view into the caller's text.
    while (true) {
        const std::size_t end = trusted_comment.find('\t');
        // Without a further tab `end` is npos and substr takes the rest, so the last field is
        // still tested before the loop gives up.
        const std::string_view field = trusted_comment.substr(0, end);
        if (field.starts_with(kVersionField)) return field.substr(kVersionField.size());
        if (end == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(end + 1);
    }
}

// "v0.7.0" equals "0.7.0" as a semantic version; "nightly" is none, so it matches only the
// identical text.
bool same_version(std::string_view signed_text, std::string_view record_version) {
    const auto signed_semver = parse_semver(without_leading_v(signed_text));
    const auto record_semver = parse_semver(without_leading_v(record_version));
    if (signed_semver && record_semver) return *signed_semver == *record_semver;
    return signed_text == record_version;
}

}  // namespace

Updater::Updater(UpdaterSettings settings, std::string target, SemVer running_version)
    : settings_(std::move(settings)), target_(std::move(target)), running_version_(std::move(running_version)) {}

Result<std::optional<UpdateRecord>> Updater::evaluate(const nlohmann::json& manifest) const {
    const auto release = read_release(manifest);
    if (!release) return fail("the release's version, notes or date are missing or unreadable");
    // Decided before the downloads are read, so a release that is not newer needs no entry for the
    // target.
    if (compare_precedence(release->version, running_version_) != std::strong_ordering::greater) {
        return std::optional<UpdateRecord>();
    }
    auto download = read_release_download(manifest, target_);
    if (!download) return fail("the release has no download for the target " + target_);
    auto url = parse_url(download->url);
    if (!url) return fail("the release's download address does not parse");
    // The version is written from its parsed form: a manifest's "v0.7.0" is stored as "0.7.0".
    return std::optional<UpdateRecord>(UpdateRecord{to_string(release->version), target_, std::move(*url),
                                                    std::move(download->signature), settings_});
}

UpdaterBuilder::UpdaterBuilder(const nlohmann::json* settings, std::string running_version)
    : settings_(settings), running_version_(std::move(running_version)) {}

UpdaterBuilder& UpdaterBuilder::target(std::string target) {
    target_ = std::move(target);
    return *this;
}

// The settings pointer is first followed here, so the JSON behind it must live until this call
// returns.
Result<Updater> UpdaterBuilder::build() const {
    if (target_.empty()) return fail("no updater target");
    auto running = parse_semver(running_version_);
    if (!running) return fail("the running version is not a semantic version");
    if (settings_ == nullptr || !settings_->is_object()) return fail("no updater settings");
    const auto pubkey = settings_->find("pubkey");
    if (pubkey == settings_->end() || !pubkey->is_string()) return fail("no updater public key");
    auto key = read_minisign_public_key(pubkey->get<std::string>());
    if (!key) return fail("the updater public key is not a minisign public key");
    auto install_mode = install_mode_of(*settings_);
    if (!install_mode) return fail("no known install mode");
    return Updater(UpdaterSettings{*key, std::move(*install_mode)}, target_, std::move(*running));
}

UpdaterBuilder updater_builder(const App& app) {
    return UpdaterBuilder(app.context().plugin_setting("updater"), app.context().package.version);
}

bool verify_update(const UpdateRecord& record, std::span<const std::uint8_t> package) {
    const auto signature = read_minisign_signature(record.signature);
    if (!signature || !verify_minisign(record.settings.public_key, *signature, package)) return false;
    // The comment's version counts only once the signature has verified.
    const auto version = signed_version(signature->trusted_comment);
    return version && same_version(*version, record.version);
}

Status install_update(UpdaterPlatform& platform, const UpdateRecord& record, std::span<const std::uint8_t> package) {
    return platform.install(package, record.settings.install_mode);
}

}  // namespace morv
