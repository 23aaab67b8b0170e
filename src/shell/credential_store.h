// The system credential store: one secret text under a service and an account.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/secret.h"

namespace morv {

enum class DeleteOutcome { deleted, no_entry, failed };

class CredentialEntry {
public:
    virtual ~CredentialEntry() = default;
    // A missing entry is a failure like any other.
    virtual Result<SecretString> get_secret() = 0;
    virtual Status set_secret(std::string_view secret) = 0;
    virtual DeleteOutcome delete_entry() = 0;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual Result<std::unique_ptr<CredentialEntry>> open_entry(std::string_view service,
                                                                std::string_view account) = 0;
};

}  // namespace morv
