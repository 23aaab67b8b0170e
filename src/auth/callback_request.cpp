#include "auth/callback_request.h"

#include <algorithm>
#include <vector>

#include "common/crypto.h"
#include "common/form_urlencoded.h"
#include "common/text_lines.h"
#include "common/unicode_space.h"
#include "common/url.h"
#include "common/utf8.h"

namespace morv {
namespace {

constexpr std::string_view kTargetPrefix = "/callback?";
constexpr std::string_view kC0ControlOrSpace{
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20",
    33};

bool is_valid_utf8(std::string_view bytes) noexcept {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto code_point = decode_utf8_at(bytes, at);
        if (!code_point) return false;
        at += code_point->length;
    }
    return true;
}

bool is_host_name(std::string_view name) noexcept {
    constexpr std::string_view kHost = "host";
    return std::ranges::equal(name, kHost, [](char c, char lower) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
    });
}

// The target of a request line "GET /callback?… HTTP/1.1".
std::optional<std::string_view> callback_target(std::string_view request_line) {
    const std::vector<std::string_view> parts = split_unicode_white_space(request_line);
    if (parts.size() != 3 || parts[0] != "GET" || !parts[1].starts_with(kTargetPrefix) || parts[2] != "HTTP/1.1") {
        return std::nullopt;
    }
    return parts[1];
}

// Exactly one Host line, whose value is `host_and_port`.
bool host_line_is_valid(const std::vector<std::string_view>& lines, std::string_view host_and_port) {
    std::optional<std::string_view> value;
    for (const std::string_view line : lines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_host_name(line.substr(0, colon))) continue;
        if (value) return false;
        value = line.substr(colon + 1);
    }
    return value && trim_unicode_white_space(*value) == host_and_port;
}

// The query of the target resolved against the callback address, or none when
// the result has a fragment. For a target that begins with "/callback?" the URL
// parser keeps the base's scheme and host and takes as query the text after that
// "?" up to the first "#", once C0 controls and spaces are dropped from the end;
// what it percent-encodes there the form decoding reverses. Read here on views of
// the request, since the parser's texts are plain strings and the query carries
// the code.
std::optional<std::string_view> resolved_query(std::string_view target) {
    const std::size_t last = target.find_last_not_of(kC0ControlOrSpace);
    const std::string_view trimmed = target.substr(0, last == std::string_view::npos ? 0 : last + 1);
    if (trimmed.find('#') != std::string_view::npos) return std::nullopt;
    return trimmed.substr(kTargetPrefix.size());
}

const SecretFormPair* only_pair_named(const std::vector<SecretFormPair>& pairs, std::string_view name) {
    const SecretFormPair* found = nullptr;
    for (const SecretFormPair& pair : pairs) {
        if (pair.first.view() != name) continue;
        if (found) return nullptr;
        found = &pair;
    }
    return found;
}

std::string answer(std::string_view status, std::string_view body) {
    std::string text = "HTTP/1.1 ";
    text.append(status);
    text.append(
        "\r\nContent-Type: text/plain; charset=utf-8"
        "\r\nCache-Control: no-store"
        "\r\nReferrer-Policy: no-referrer"
        "\r\nConnection: close"
        "\r\nContent-Length: ");
    text.append(std::to_string(body.size()));
    text.append("\r\n\r\n");
    text.append(body);
    return text;
}

}  // namespace

std::optional<SecretString> judge_callback_request(std::string_view request, std::string_view redirect_uri,
                                                   std::string_view expected_state) {
    const std::optional<Url> base = parse_url(redirect_uri);
    if (!base) return std::nullopt;

    const std::string_view text = is_valid_utf8(request) ? request : std::string_view();
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty()) return std::nullopt;
    const std::optional<std::string_view> target = callback_target(lines.front());
    if (!target || !host_line_is_valid(lines, base->host())) return std::nullopt;

    const std::optional<std::string_view> query = resolved_query(*target);
    if (!query) return std::nullopt;

    const std::vector<SecretFormPair> pairs = parse_secret_form_urlencoded(*query);
    if (pairs.size() != 2) return std::nullopt;
    const SecretFormPair* state = only_pair_named(pairs, "state");
    const SecretFormPair* code = only_pair_named(pairs, "code");
    if (!state || !code) return std::nullopt;
    if (!constant_time_equal(state->second.view(), expected_state) || !is_token_text(code->second.view())) {
        return std::nullopt;
    }
    return code->second;
}

std::string callback_answer(bool accepted) {
    return accepted ? answer("200 OK", "Вход завершён. Вернитесь в MORV.")
                    : answer("400 Bad Request", "Некорректный callback.");
}

}  // namespace morv
