/*
 * Runs one check in three stages: clear what an earlier check or download left, fetch and judge
 * the manifest with no lock held, then record the outcome. offered_release reads the channel
 * settings and asks the updater, while check_steps does the writing to the locked state. A failure
 * message is passed up unchanged through run_update_operation.
 */
#include "updates/update_check.h"

#include <string_view>

#include "common/json_read.h"
#include "updates/allowed_update_url.h"

namespace morv {
namespace {

constexpr std::string_view kBadManifest = "Некорректный каталог обновлений.";
constexpr std::string_view kNoTarget = "Платформа обновлений не поддерживается.";
constexpr std::string_view kBadConfiguration = "Некорректная конфигурация обновлений.";
constexpr std::string_view kManifestRefused = "Каталог обновлений не принят.";
constexpr std::string_view kAddressRefused = "Адрес или платформа обновления не разрешены.";

// The release that the manifest offers, none, or a failure message.
Result<std::optional<UpdateRecord>> offered_release(UpdateState& state, App& app) {
    auto body = fetch_limited(manifest_address(state.channel), kManifestLimit, state.channel.fetch);
    if (!body) return body.failure();
    // No body, as with a 204, is a success without a release and returns before the platform is
    // asked.
    if (!*body) return std::optional<UpdateRecord>();
    // The view borrows the bytes that body owns, so body must outlive the parse. The explicit size
    // keeps zero bytes in the text for the JSON reader to refuse.
    const std::string_view text(reinterpret_cast<const char*>((*body)->data()), (*body)->size());
    const auto manifest = read_json_value(text);
    if (!manifest) return fail(std::string(kBadManifest));
    const auto target = app.updater().current_target();
    if (!target) return fail(std::string(kNoTarget));
    const auto updater = updater_builder(app).target(*target).build();
    if (!updater) return fail(std::string(kBadConfiguration));
    auto release = updater->evaluate(*manifest);
    if (!release) return fail(std::string(kManifestRefused));
    const auto& record = *release;
    // record is empty when the manifest offers nothing newer, so only a real offer has an address
    // to check.
    if (record &&
        !is_allowed_update_url(record->download_url, record->version, record->target, state.channel.downloads_origin)) {
        return fail(std::string(kAddressRefused));
    }
    return release;
}

Status check_steps(UpdateState& state, App& app) {
    {
        // The lock ends with this block, so readers can see "checking" while the fetch runs.
        auto inner = state.inner.lock();
        inner->pending.reset();
        inner->downloaded.reset();
        inner->status.version.reset();
        set_update_phase(inner->status, "checking", "Проверяем обновления…");
    }
    auto release = offered_release(state, app);
    if (!release) return release.failure();
    auto inner = state.inner.lock();
    if (*release) {
        inner->status.version = (*release)->version;
        set_update_phase(inner->status, "available", "Новая версия доступна. Сначала скачайте и проверьте подпись.");
    } else {
        set_update_phase(inner->status, "idle", "Новых обновлений нет или канал приостановлен.");
    }
    // The move comes last because the version is read from *release above. An empty release leaves
    // pending empty.
    inner->pending = std::move(*release);
    return success();
}

}  // namespace

std::string manifest_address(const UpdateChannelConfig& channel) {
    return channel.downloads_origin + std::string(kManifestPath);
}

Status run_update_check(UpdateState& state, const AppRef& app) {
    return run_update_operation(state, [&] { return check_steps(state, *app); });
}

}  // namespace morv
