/*
 * Keeps credentials as Secret Service items found by service and account. open_entry() checks the
 * two names, connects to the service and hands the connection to an entry; the entry's methods
 * then make blocking libsecret calls with the same schema and attributes. Opening does not look
 * for the item, so an absent one shows up only when it is read or deleted. libsecret's errors are
 * freed and turned into fixed messages or outcomes.
 */
#include "shell/gtk/secret_credential_store.h"

#include <memory>
#include <string>
#include <utility>

#include <libsecret/secret.h>

namespace morv {
namespace {

// Lookups match the schema's name as well as the attributes, so changing any of these strings
// would leave items already stored unfound. The entry with the null name ends the list.
const SecretSchema kSchema = {
    "com.morv.shell.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Text the Secret Service can carry: UTF-8 without zero bytes.
bool is_plain_text(std::string_view text) {
    // The variant with a length also rejects zero bytes inside it, so the names can later be
    // passed as C strings without being cut short.
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

class SecretCredentialEntry : public CredentialEntry {
public:
    // Takes over the caller's reference to the connection; the destructor gives it back, which is
    // why entries cannot be copied.
    SecretCredentialEntry(SecretService* service_connection, std::string service, std::string account)
        : connection_(service_connection), service_(std::move(service)), account_(std::move(account)) {}
    ~SecretCredentialEntry() override { g_object_unref(connection_); }
    SecretCredentialEntry(const SecretCredentialEntry&) = delete;
    SecretCredentialEntry& operator=(const SecretCredentialEntry&) = delete;

    Result<SecretString> get_secret() override {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", service_.c_str(),
                                                   "account", account_.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return fail("Не удалось прочитать запись хранилища учётных данных.");
        }
        // No error and no text: the service gave nothing for this pair, which is reported apart
        // from a failed call.
        if (!found) return fail("Запись в хранилище учётных данных не найдена.");
        SecretString secret{std::string_view(found)};
        // The text came from libsecret and goes back to its own free function, once SecretString
        // has been built from it.
        secret_password_free(found);
        return secret;
    }

    Status set_secret(std::string_view secret) override {
        // The secret goes out as a C string, so "sec\0ret" would be stored as "sec" without any
        // error.
        if (secret.find('\0') != std::string_view::npos) {
            return fail("Секрет содержит нулевой байт и не может быть сохранён.");
        }
        // A string_view need not be zero-terminated; this copy supplies the C string and keeps it
        // in the type meant for secrets.
        const SecretString text{secret};
        // Only a caption for people who browse the keyring, such as "com.morv.test (account)";
        // lookups go by the attributes.
        const std::string label = service_ + " (" + account_ + ")";
        GError* error = nullptr;
        const bool stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       text.c_str(), nullptr, &error, "service",
                                                       service_.c_str(), "account", account_.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!stored) return fail("Не удалось сохранить запись в хранилище учётных данных.");
        return success();
    }

    DeleteOutcome delete_entry() override {
        GError* error = nullptr;
        // False without an error leaves open whether nothing matched or the removal was refused,
        // so known_absent() decides.
        const bool removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", service_.c_str(),
                                                        "account", account_.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return DeleteOutcome::failed;
        }
        if (removed) return DeleteOutcome::deleted;
        // A store can refuse without a word, as a locked keyring whose unlock
        // prompt was dismissed does: only an entry that is gone is no entry.
        return known_absent() ? DeleteOutcome::no_entry : DeleteOutcome::failed;
    }

private:
    // Whether the store says it holds no such entry, locked or not. Asks for no
    // unlocking, so no prompt is shown.
    bool known_absent() {
        GHashTable* attributes = secret_attributes_build(&kSchema, "service", service_.c_str(), "account",
                                                         account_.c_str(), nullptr);
        GError* error = nullptr;
        // SECRET_SEARCH_ALL without the unlock flag lists locked items too and leaves them locked.
        GList* items = secret_service_search_sync(connection_, &kSchema, attributes, SECRET_SEARCH_ALL, nullptr,
                                                  &error);
        g_hash_table_unref(attributes);
        if (error) {
            // A failed search proves nothing about the entry, so delete_entry() reports failed
            // rather than no_entry.
            g_error_free(error);
            return false;
        }
        // GLib's empty list is a null pointer, which g_list_free_full accepts.
        const bool absent = items == nullptr;
        g_list_free_full(items, g_object_unref);
        return absent;
    }

    SecretService* connection_;  // keeps the session with the service open for the entry's life
    std::string service_;
    std::string account_;
};

}  // namespace

Result<std::unique_ptr<CredentialEntry>> SecretCredentialStore::open_entry(std::string_view service,
                                                                           std::string_view account) {
    if (!is_plain_text(service) || !is_plain_text(account)) {
        return fail("Недопустимое имя записи в хранилище учётных данных.");
    }
    GError* error = nullptr;
    // Returns a reference that the caller owns; from here the entry holds it.
    SecretService* connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return fail("Хранилище учётных данных недоступно.");
    }
    std::unique_ptr<CredentialEntry> entry =
        std::make_unique<SecretCredentialEntry>(connection, std::string(service), std::string(account));
    return entry;
}

}  // namespace morv
