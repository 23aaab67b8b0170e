#include "auth/account_client.h"

#include <array>
#include <cstring>
#include <mutex>
#include <span>

#include <sodium.h>

#include "common/curl_easy.h"

namespace morv {
namespace {

constexpr long kRequestTimeoutMs = 5000;
// One byte more than the cap: enough to know that a body is too long.
constexpr std::size_t kReadLimit = kAnswerBodyCap + 1;

bool curl_speaks_https() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) return false;
    for (const char* const* protocol = info->protocols; protocol && *protocol; ++protocol) {
        if (std::strcmp(*protocol, "https") == 0) return true;
    }
    return false;
}

// A header value the HTTP layer would refuse: control characters, CR and LF included.
bool refused_header_value(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

// The header list; every line is overwritten with zero before it is freed,
// since one of them carries the bearer token.
class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        for (curl_slist* item = list_; item != nullptr; item = item->next) {
            sodium_memzero(item->data, std::strlen(item->data));
        }
        curl_slist_free_all(list_);
    }

    bool add(const char* line) {
        curl_slist* grown = curl_slist_append(list_, line);
        if (grown == nullptr) return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// What the callbacks learn during one transfer.
struct Transfer {
    CURL* easy = nullptr;
    SecretBytes* body = nullptr;
    bool headers_complete = false;  // the final status line and its headers have arrived
    long status = 0;
    bool body_too_long = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::optional<long> status = final_status_at(transfer.easy, std::string_view(data, length));
    if (!status) return length;
    transfer.headers_complete = true;
    transfer.status = *status;
    // Any other status ends the transfer here, before a byte of the body is read.
    return is_success_status(*status) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::size_t room = kReadLimit - transfer.body->size();
    const std::size_t taken = length < room ? length : room;
    transfer.body->append(std::span(reinterpret_cast<const unsigned char*>(data), taken));
    if (transfer.body->size() == kReadLimit) {
        transfer.body_too_long = true;
        return 0;  // stops the transfer: the rest is never read
    }
    return length;
}

std::optional<PostFailure> outcome(CURLcode code, const Transfer& transfer) {
    if (transfer.body_too_long) return PostFailure::bad_body;
    if (!transfer.headers_complete) return PostFailure::unreachable;
    if (!is_success_status(transfer.status)) return PostFailure::rejected;
    if (code != CURLE_OK) return PostFailure::bad_body;
    return std::nullopt;
}

}  // namespace

struct AccountClient::Shared {
    std::string trust_anchor_file;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    ~Shared() {
        if (share != nullptr) curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[data].unlock();
    }
};

std::optional<AccountClient> AccountClient::create(std::string trust_anchor_file) {
    if (!curl_ready() || !curl_speaks_https()) return std::nullopt;
    if (!trust_anchor_file.empty() && !readable_file(trust_anchor_file)) return std::nullopt;
    auto shared = std::make_unique<Shared>();
    shared->trust_anchor_file = std::move(trust_anchor_file);
    shared->share = curl_share_init();
    if (shared->share == nullptr) return std::nullopt;
    const bool configured =
        curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, &Shared::lock) == CURLSHE_OK &&
        curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock) == CURLSHE_OK &&
        curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get()) == CURLSHE_OK &&
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!configured) return std::nullopt;
    return AccountClient(std::move(shared));
}

AccountClient::AccountClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
AccountClient::AccountClient(AccountClient&&) noexcept = default;
AccountClient& AccountClient::operator=(AccountClient&&) noexcept = default;
AccountClient::~AccountClient() = default;

std::optional<PostFailure> AccountClient::post(const std::string& url, std::string_view json_body,
                                               std::optional<std::string_view> bearer,
                                               SecretBytes& answer_body) const {
    if (bearer && refused_header_value(*bearer)) return PostFailure::unreachable;
    CurlEasy easy(curl_easy_init());
    if (!easy) return PostFailure::unreachable;

    HeaderList headers;
    bool formed = headers.add("Content-Type: application/json");
    if (bearer) {
        SecretString line("Authorization: Bearer ");
        line.append(*bearer);
        formed = formed && headers.add(line.c_str());
    }
    Transfer transfer{easy.get(), &answer_body};
    CURL* handle = easy.get();
    formed = formed && curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             restrict_to_direct_https(handle, kRequestTimeoutMs, shared_->trust_anchor_file) &&
             curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_SHARE, shared_->share) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json_body.data()) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size())) ==
                 CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (!formed) return PostFailure::unreachable;
    return outcome(curl_easy_perform(handle), transfer);
}

}  // namespace morv
