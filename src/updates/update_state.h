// The update channel's shared state: what the last check offered (`pending`), the
// status the control page shows, and the verified package of the last download,
// behind one lock; beside it the `busy` flag that admits one update operation
// (check, download or install) at a time.
//
// The lock is held only for short reads and writes of these fields: never across
// a fetch, a verification, the installer or another object's lock.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/broken_lock.h"
#include "common/result.h"
#include "shell/app_context.h"
#include "updates/bounded_fetch.h"
#include "updates/updater.h"

namespace morv {

// The build's fixed settings of the channel; tests give their own.
struct UpdateChannelConfig {
    std::string downloads_origin;  // "https://host", the origin of the manifest and of every package
    std::string built_in_key;      // the built-in QA key that the configured `pubkey` must differ from
    FetchSettings fetch;
};

// The build's downloads origin, built-in QA key, trust anchor and time-outs.
UpdateChannelConfig default_update_channel_config();

// What `update_status` answers, in this member order.
struct UpdateStatus {
    bool enabled = false;
    bool busy = false;  // always false inside the state
    std::string phase;
    std::optional<std::string> version;  // present exactly when `pending` holds a record
    std::string message;
};

struct UpdateInner {
    std::optional<UpdateRecord> pending;
    UpdateStatus status;
    std::optional<FetchedBody> downloaded;  // the verified package, the only copy held
};

struct UpdateState {
    UpdateState(bool enabled, UpdateChannelConfig channel_config);

    const UpdateChannelConfig channel;
    GuardedLock<UpdateInner> inner;
    std::atomic<bool> busy{false};
};

// Sets the phase and its message.
void set_update_phase(UpdateStatus& status, std::string_view phase, std::string_view message);

// The channel is enabled only when the plug-in settings hold, with exactly these
// JSON types: "desktopDistribution" with `enabled` true, `channel` "preview" and
// `origin` equal to the downloads origin, and "updater" with a `pubkey` for which
// update_key_differs holds, `requireSignedVersion` true and `allowDowngrades`
// false. Never fails; the outcome is fixed for the life of the state.
std::shared_ptr<UpdateState> new_update_state(const AppContext& context);
std::shared_ptr<UpdateState> new_update_state(const AppContext& context, UpdateChannelConfig channel);

// False for an empty key; otherwise whether the key and the built-in key, both
// trimmed of Unicode white space, differ.
bool update_key_differs(std::string_view pubkey, std::string_view built_in_key);

// Holds `busy` for one admitted operation and clears it when released, on every
// path out of the operation, unwinding included.
class [[nodiscard]] UpdateBusyGuard {
public:
    UpdateBusyGuard(UpdateBusyGuard&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}
    UpdateBusyGuard(const UpdateBusyGuard&) = delete;
    UpdateBusyGuard& operator=(const UpdateBusyGuard&) = delete;
    UpdateBusyGuard& operator=(UpdateBusyGuard&&) = delete;
    ~UpdateBusyGuard() {
        if (busy_ != nullptr) busy_->store(false);
    }

private:
    friend Result<UpdateBusyGuard> begin_update_operation(UpdateState& state);
    explicit UpdateBusyGuard(std::atomic<bool>& busy) : busy_(&busy) {}

    std::atomic<bool>* busy_;
};

// Admits an operation: "Канал обновлений не активирован." when the channel is
// off, "Обновление уже выполняется." while another one runs. A refusal changes
// nothing.
Result<UpdateBusyGuard> begin_update_operation(UpdateState& state);

// Returns the outcome unchanged; a failure becomes the status first: phase
// "error", the failure text as message, and the downloaded package dropped.
Status finish_update_operation(UpdateState& state, Status outcome);

// A copy of the status, with `busy` read after the lock is released.
UpdateStatus update_status_snapshot(UpdateState& state);

// {"enabled":…,"busy":…,"phase":…,"version":… or null,"message":…}, compact.
std::string serialize_update_status(const UpdateStatus& status);

// Admits one operation, runs its steps, records their outcome, and only then
// lets the next operation in.
template <class Steps>
Status run_update_operation(UpdateState& state, Steps&& steps) {
    auto admission = begin_update_operation(state);
    if (!admission) return admission.failure();
    const UpdateBusyGuard guard = std::move(admission).value();
    return finish_update_operation(state, std::forward<Steps>(steps)());
}

}  // namespace morv
