/*
 * Downloads one address into memory without holding more than a given number of body bytes.
 * fetch_limited prepares a curl handle, and the two callbacks note in a shared Transfer what they
 * saw and stop the transfer early when the answer is unacceptable. The outcome is then read from
 * those notes before curl's own code, because a deliberate stop also looks like an error to curl.
 */
#include "updates/bounded_fetch.h"

#include <optional>
#include <string_view>

#include "common/build_settings.h"
#include "common/curl_easy.h"

namespace morv {
namespace {

constexpr std::string_view kNoClient = "Клиент обновлений недоступен.";
constexpr std::string_view kUnreachable = "Сервер обновлений недоступен.";
constexpr std::string_view kInvalidAnswer = "Недопустимый ответ сервера обновлений.";
constexpr std::string_view kInterrupted = "Загрузка прервана. Повторите позже.";
constexpr std::string_view kTooLarge = "Пакет обновления превышает допустимый размер.";

// What the callbacks learn during one transfer.
struct Transfer {
    // Borrowed from the CurlEasy in fetch_limited; the header callback queries it for the status
    // and the declared length.
    CURL* easy = nullptr;
    std::size_t limit = 0;
    FetchedBody body;
    bool headers_complete = false;  // the final status line and its headers have arrived
    long status = 0;
    bool refused = false;   // the answer was refused at its headers; no body was read
    bool too_large = false;
};

// At the end of the final headers: a 204 ends the exchange as it is; any other
// status outside 2xx, or a declared length over the limit, stops the transfer
// before a byte of the body is read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::optional<long> status = final_status_at(transfer.easy, std::string_view(data, length));
    // Not yet the end of the final headers; returning the full length lets curl go on.
    if (!status) return length;
    transfer.headers_complete = true;
    transfer.status = *status;
    if (*status == 204) return length;
    // Stays negative when the server declares no length; the limit is then enforced by on_body
    // alone.
    curl_off_t declared = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (!is_success_status(*status) || (declared >= 0 && static_cast<std::uint64_t>(declared) > transfer.limit)) {
        transfer.refused = true;
        // Returning fewer bytes than were handed over makes curl abort the transfer.
        return 0;
    }
    if (declared > 0) transfer.body.reserve(static_cast<std::size_t>(declared));
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // The body never exceeds the limit, so the subtraction can't wrap around. With a limit of 100
    // and 90 bytes held, a chunk of 10 still fits and one of 11 stops the transfer.
    if (length > transfer.limit - transfer.body.size()) {
        transfer.too_large = true;
        return 0;  // stops the transfer: the rest is never read
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    transfer.body.insert(transfer.body.end(), bytes, bytes + length);
    return length;
}

// Stops at the first option that can't be set. The handle keeps the address of the transfer, which
// therefore has to outlive the perform call.
bool configure(CURL* handle, const std::string& address, const FetchSettings& settings, Transfer& transfer) {
    return curl_easy_setopt(handle, CURLOPT_URL, address.c_str()) == CURLE_OK &&
           restrict_to_direct_https(handle, static_cast<long>(settings.total_timeout.count()),
                                    settings.trust_anchor_file) &&
           curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count())) ==
               CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
}

}  // namespace

FetchSettings default_fetch_settings() { return FetchSettings{std::string(build::kTrustAnchorFile)}; }

Result<std::optional<FetchedBody>> fetch_limited(const std::string& address, std::size_t limit,
                                                 const FetchSettings& settings) {
    if (!curl_ready()) return fail(std::string(kNoClient));
    // An empty path skips this check; a named but unreadable file fails before any connection is
    // tried.
    if (!settings.trust_anchor_file.empty() && !readable_file(settings.trust_anchor_file)) {
        return fail(std::string(kNoClient));
    }
    CurlEasy easy(curl_easy_init());
    if (!easy) return fail(std::string(kNoClient));
    Transfer transfer{easy.get(), limit, {}};
    if (!configure(easy.get(), address, settings, transfer)) return fail(std::string(kNoClient));

    const CURLcode code = curl_easy_perform(easy.get());
    // The order of these checks matters: a refused or oversized answer also leaves an error in the
    // code, so testing that first would report both as an interruption.
    if (!transfer.headers_complete) return fail(std::string(kUnreachable));
    // Success without a body: an empty optional, distinct from a body of zero bytes.
    if (transfer.status == 204) return std::optional<FetchedBody>();
    if (transfer.refused) return fail(std::string(kInvalidAnswer));
    if (transfer.too_large) return fail(std::string(kTooLarge));
    if (code != CURLE_OK) return fail(std::string(kInterrupted));
    return std::optional<FetchedBody>(std::move(transfer.body));
}

}  // namespace morv
