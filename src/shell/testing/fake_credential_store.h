// An in-memory credential store for unit tests, with switches that make each of
// its operations fail. Records every operation as "open|get|set|delete
// <service>/<account>", failed ones included, and lets a test watch them as they
// happen. Thread-safe; entries opened from it may outlive it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/credential_store.h"

namespace morv::testing {

class FakeCredentialStore final : public CredentialStore {
public:
    // The failure of reading an entry that does not exist.
    static constexpr std::string_view kNoEntryMessage = "no matching entry in the credential store";

    FakeCredentialStore();

    Result<std::unique_ptr<CredentialEntry>> open_entry(std::string_view service, std::string_view account) override;

    // fail("open"), fail("get"), fail("set") or fail("delete"); a failed delete
    // answers DeleteOutcome::failed and leaves the entry as it was.
    void fail(std::string_view operation, std::string message = {});
    void succeed(std::string_view operation);
    // Called on the caller's thread after each operation, with its record entry,
    // outside the store's lock; it may act on the program under test.
    void set_on_call(std::function<void(const std::string& entry)> hook);

    void put(std::string_view service, std::string_view account, std::string secret);
    std::optional<std::string> secret(std::string_view service, std::string_view account) const;
    std::vector<std::string> record() const;

private:
    struct Shared;  // with the entries
    class Entry;

    std::shared_ptr<Shared> shared_;
};

}  // namespace morv::testing
