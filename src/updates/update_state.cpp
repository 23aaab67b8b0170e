/*
 * Decides once, from the plug-in settings, whether the update channel is on, and then keeps the
 * state that check, download and install share. An operation enters through
 * begin_update_operation, which claims the `busy` flag, and leaves through
 * finish_update_operation, which turns a failure into the visible status. The status and the
 * package are guarded by the lock in `inner`, while `busy` is a separate atomic, so a snapshot has
 * to combine the two.
 */
#include "updates/update_state.h"

#include "common/build_settings.h"
#include "common/json_write.h"
#include "common/unicode_space.h"

namespace morv {
namespace {

constexpr std::string_view kDisabledMessage = "Обновления QA отключены. Публичный канал ещё не активирован.";
constexpr std::string_view kIdleMessage = "Проверьте обновления вручную. Установка перезапустит MORV.";
constexpr std::string_view kChannelOff = "Канал обновлений не активирован.";
constexpr std::string_view kAlreadyRunning = "Обновление уже выполняется.";

// The type is tested before the value is read, because get<bool>() throws on a value of another
// type. The text "true" and the number 0 therefore count as no match.
bool has_boolean(const nlohmann::json& object, std::string_view key, bool expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>() == expected;
}

// The pointer refers into `object` and is valid only while that object lives unchanged. Null
// covers both a missing member and one that is not text.
const std::string* text_member(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

bool has_text(const nlohmann::json& object, std::string_view key, std::string_view expected) {
    const std::string* text = text_member(object, key);
    return text != nullptr && *text == expected;
}

bool channel_enabled(const AppContext& context, const UpdateChannelConfig& channel) {
    const nlohmann::json* distribution = context.plugin_setting("desktopDistribution");
    const nlohmann::json* updater = context.plugin_setting("updater");
    if (distribution == nullptr || !distribution->is_object() || updater == nullptr || !updater->is_object()) {
        return false;
    }
    const std::string* pubkey = text_member(*updater, "pubkey");
    // The order matters: `pubkey` is tested for null before it is dereferenced. Texts are compared
    // exactly, so an origin with a trailing slash or ":443" turns the channel off.
    return has_boolean(*distribution, "enabled", true) && has_text(*distribution, "channel", "preview") &&
           has_text(*distribution, "origin", channel.downloads_origin) && pubkey != nullptr &&
           update_key_differs(*pubkey, channel.built_in_key) && has_boolean(*updater, "requireSignedVersion", true) &&
           has_boolean(*updater, "allowDowngrades", false);
}

}  // namespace

UpdateChannelConfig default_update_channel_config() {
    return UpdateChannelConfig{std::string(build::kDownloadsOrigin), std::string(build::kQaPubkey),
                               default_fetch_settings()};
}

UpdateState::UpdateState(bool enabled, UpdateChannelConfig channel_config) : channel(std::move(channel_config)) {
    auto state = inner.lock();
    state->status.enabled = enabled;
    if (enabled) {
        set_update_phase(state->status, "idle", kIdleMessage);
    } else {
        set_update_phase(state->status, "disabled", kDisabledMessage);
    }
}

// Takes no lock itself: for a status inside an UpdateState the caller must already hold `inner`.
void set_update_phase(UpdateStatus& status, std::string_view phase, std::string_view message) {
    status.phase = phase;
    status.message = message;
}

std::shared_ptr<UpdateState> new_update_state(const AppContext& context) {
    return new_update_state(context, default_update_channel_config());
}

std::shared_ptr<UpdateState> new_update_state(const AppContext& context, UpdateChannelConfig channel) {
    // Must come before the move below, which empties `channel`.
    const bool enabled = channel_enabled(context, channel);
    return std::make_shared<UpdateState>(enabled, std::move(channel));
}

bool update_key_differs(std::string_view pubkey, std::string_view built_in_key) {
    if (pubkey.empty()) return false;
    // With the built-in key "QAKEY", a configured "\nQAKEY " trims to the same text and gives
    // false, while "qakey" gives true.
    return trim_unicode_white_space(pubkey) != trim_unicode_white_space(built_in_key);
}

Result<UpdateBusyGuard> begin_update_operation(UpdateState& state) {
    // The lock is released at the end of this statement, before `busy` is touched.
    const bool enabled = state.inner.lock()->status.enabled;
    if (!enabled) return fail(std::string(kChannelOff));
    bool expected = false;
    // Test and set are one atomic step, so of two simultaneous callers exactly one turns false
    // into true. The loser gets no guard and so cannot clear the winner's flag.
    if (!state.busy.compare_exchange_strong(expected, true)) return fail(std::string(kAlreadyRunning));
    return UpdateBusyGuard(state.busy);
}

Status finish_update_operation(UpdateState& state, Status outcome) {
    // On success the steps have already written their own phase, which must not be overwritten.
    if (outcome) return outcome;
    auto inner = state.inner.lock();
    // The message and the dropped package change under one lock, so no reader sees "error" with
    // the package still kept. `pending` stays.
    set_update_phase(inner->status, "error", outcome.message());
    inner->downloaded.reset();
    return outcome;
}

UpdateStatus update_status_snapshot(UpdateState& state) {
    UpdateStatus snapshot = state.inner.lock()->status;
    // The stored member is not kept up to date; the atomic flag is the real value. It may change
    // between the two reads, so phase and `busy` need not belong to the same instant.
    snapshot.busy = state.busy.load();
    return snapshot;
}

std::string serialize_update_status(const UpdateStatus& status) {
    JsonObjectWriter writer;
    // The order of these calls is the order of the members in the JSON.
    writer.boolean("enabled", status.enabled).boolean("busy", status.busy).text("phase", status.phase);
    if (status.version) {
        writer.text("version", *status.version);
    } else {
        writer.null("version");
    }
    return writer.text("message", status.message).finish_text();
}

}  // namespace morv
