/*
 * Turns the pending release into a kept package: copy the record under the lock, check its address
 * again, fetch, verify, and store the bytes under a second lock. Between the two locks the steps
 * work on the copy, so the status stays readable during a long fetch. pending is left alone, which
 * lets a failed download be repeated without a new check.
 */
#include "updates/update_download.h"

#include <string_view>

#include "updates/allowed_update_url.h"

namespace morv {
namespace {

constexpr std::string_view kNotChecked = "Сначала проверьте обновления.";
constexpr std::string_view kAddressRefused = "Адрес обновления не разрешён.";
constexpr std::string_view kNoPackage = "Пакет недоступен.";
constexpr std::string_view kNotVerified = "Подпись или версия пакета не подтверждена. Установка запрещена.";

Status download_steps(UpdateState& state) {
    std::optional<UpdateRecord> record;
    {
        auto inner = state.inner.lock();
        if (!inner->pending) return fail(std::string(kNotChecked));
        record = inner->pending;
        // Dropped before the fetch, so a failure further down cannot leave an earlier package in
        // place.
        inner->downloaded.reset();
        set_update_phase(inner->status, "downloading", "Скачиваем пакет и проверяем подпись…");
    }
    if (!is_allowed_update_url(record->download_url, record->version, record->target, state.channel.downloads_origin)) {
        return fail(std::string(kAddressRefused));
    }
    auto package = fetch_limited(record->download_url.href(), kPackageLimit, state.channel.fetch);
    if (!package) return package.failure();
    // An answer without a body, such as a 204, is a normal result for the check but a failure
    // here.
    if (!*package) return fail(std::string(kNoPackage));
    if (!verify_update(*record, **package)) return fail(std::string(kNotVerified));

    auto inner = state.inner.lock();
    inner->downloaded = std::move(*package);
    set_update_phase(inner->status, "verified", "Подпись и версия подтверждены. Выйдите из аккаунта перед установкой.");
    return success();
}

}  // namespace

Status run_update_download(UpdateState& state) {
    return run_update_operation(state, [&] { return download_steps(state); });
}

}  // namespace morv
