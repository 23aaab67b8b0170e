// The credential store on the Secret Service (gnome-keyring, KWallet) through
// libsecret. Each entry is one item of the default collection, found by its
// service and account attributes under a schema of our own.
#pragma once

#include "shell/credential_store.h"

namespace morv {

class SecretCredentialStore : public CredentialStore {
public:
    // Fails when the Secret Service cannot be reached or the names are not UTF-8 text.
    Result<std::unique_ptr<CredentialEntry>> open_entry(std::string_view service,
                                                        std::string_view account) override;
};

}  // namespace morv
