/*
 * Keeps secrets in a map keyed by service and account, inside a Shared block owned jointly by the
 * store and each entry opened from it. Each credential operation follows the same path: build its
 * record line, lock, record it and read the failure switch through begin(), do the work, unlock,
 * run the hook through called(), and return the outcome settled before the hook. put(), secret()
 * and record() are for the test itself and bypass the record, the switches and the hook.
 */
#include "shell/testing/fake_credential_store.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "shell/testing/failure_switches.h"

namespace morv::testing {
namespace {

using Key = std::pair<std::string, std::string>;

// Gives one line such as "get com.morv.desktop/session", used both for the record and as the
// hook's argument.
std::string describe(std::string_view operation, const Key& key) {
    return std::string(operation) + " " + key.first + "/" + key.second;
}

}  // namespace

// Holds everything the store and its entries have in common. Because they own it through
// shared_ptr, an entry keeps working after the store is gone.
struct FakeCredentialStore::Shared {
    FailureSwitches failures{"open", "get", "set", "delete"};
    std::mutex mutex;
    std::map<Key, std::string> secrets;
    std::vector<std::string> record;
    std::function<void(const std::string&)> on_call;

    // Records the operation and answers its failure switch; with the lock held.
    std::optional<std::string> begin(std::string entry, std::string_view operation) {
        // Recorded before the switch is looked up, which is why failed operations appear in the
        // record.
        record.push_back(std::move(entry));
        return failures.failure_of(operation);
    }
    // Runs the hook once the operation is over; without the lock.
    void called(const std::string& entry) {
        // Copied so that the call happens unlocked; a hook that reads secret() would otherwise
        // lock the same non-recursive mutex twice.
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(mutex);
            hook = on_call;
        }
        if (hook) hook(entry);
    }
};

// Holds only the key, not the secret, so each call sees the store's current content, including
// changes made through put() or another entry for the same key.
class FakeCredentialStore::Entry final : public CredentialEntry {
public:
    Entry(std::shared_ptr<Shared> shared, Key key)
        : shared_(std::move(shared)), key_(std::move(key)) {}

    Result<SecretString> get_secret() override {
        const std::string entry = describe("get", key_);
        // The lambda limits the lock to the lookup: its guard is released on return, before
        // called() takes the mutex again.
        Result<SecretString> answer = [&]() -> Result<SecretString> {
            std::lock_guard lock(shared_->mutex);
            if (auto failure = shared_->begin(entry, "get")) return morv::fail(std::move(*failure));
            auto found = shared_->secrets.find(key_);
            if (found == shared_->secrets.end()) return morv::fail(std::string(FakeCredentialStore::kNoEntryMessage));
            return SecretString(found->second);
        }();
        shared_->called(entry);
        return answer;
    }

    Status set_secret(std::string_view secret) override {
        const std::string entry = describe("set", key_);
        Status outcome = [&]() -> Status {
            std::lock_guard lock(shared_->mutex);
            if (auto failure = shared_->begin(entry, "set")) return morv::fail(std::move(*failure));
            // Overwrites an existing secret or creates a new one; a failure returns before this
            // and leaves the old value.
            shared_->secrets.insert_or_assign(key_, std::string(secret));
            return success();
        }();
        shared_->called(entry);
        return outcome;
    }

    DeleteOutcome delete_entry() override {
        const std::string entry = describe("delete", key_);
        const DeleteOutcome outcome = [&] {
            std::lock_guard lock(shared_->mutex);
            if (shared_->begin(entry, "delete")) return DeleteOutcome::failed;
            // Keys in the map are unique, so erase() returns 1 when the secret existed and 0 when
            // it did not.
            return shared_->secrets.erase(key_) == 1 ? DeleteOutcome::deleted : DeleteOutcome::no_entry;
        }();
        shared_->called(entry);
        return outcome;
    }

private:
    std::shared_ptr<Shared> shared_;
    Key key_;
};

FakeCredentialStore::FakeCredentialStore() : shared_(std::make_shared<Shared>()) {}

// Succeeds whether or not a secret exists for the key; a missing one shows only when the entry is
// read or deleted.
Result<std::unique_ptr<CredentialEntry>> FakeCredentialStore::open_entry(std::string_view service,
                                                                          std::string_view account) {
    Key key{std::string(service), std::string(account)};
    const std::string entry = describe("open", key);
    std::optional<std::string> failure;
    {
        std::lock_guard lock(shared_->mutex);
        failure = shared_->begin(entry, "open");
    }
    // Runs on failure too, and before the entry is made, so a hook can already change what the new
    // entry will find.
    shared_->called(entry);
    if (failure) return morv::fail(std::move(*failure));
    return std::unique_ptr<CredentialEntry>(std::make_unique<Entry>(shared_, std::move(key)));
}

void FakeCredentialStore::fail(std::string_view operation, std::string message) {
    shared_->failures.fail(operation, std::move(message));
}

void FakeCredentialStore::succeed(std::string_view operation) { shared_->failures.succeed(operation); }

void FakeCredentialStore::set_on_call(std::function<void(const std::string& entry)> hook) {
    std::lock_guard lock(shared_->mutex);
    shared_->on_call = std::move(hook);
}

// Stores or replaces a secret even while "set" is switched to fail.
void FakeCredentialStore::put(std::string_view service, std::string_view account, std::string secret) {
    std::lock_guard lock(shared_->mutex);
    shared_->secrets.insert_or_assign(Key{std::string(service), std::string(account)}, std::move(secret));
}

// Returns a copy, or nullopt when no secret is stored; unlike get_secret(), it ignores the "get"
// switch.
std::optional<std::string> FakeCredentialStore::secret(std::string_view service, std::string_view account) const {
    std::lock_guard lock(shared_->mutex);
    auto found = shared_->secrets.find(Key{std::string(service), std::string(account)});
    if (found == shared_->secrets.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> FakeCredentialStore::record() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->record;
}

}  // namespace morv::testing
