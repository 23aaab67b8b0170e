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

const FormPair* only_pair_named(const std::vector<FormPair>& pairs, std::string_view name) {
    const FormPair* found = nullptr;
    for (const FormPair& pair : pairs) {
        if (pair.first != name) continue;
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

    const std::optional<Url> resolved = parse_url(*target, *base);
    if (!resolved || resolved->fragment()) return std::nullopt;

    const std::vector<FormPair> pairs = parse_form_urlencoded(resolved->query().value_or(""));
    if (pairs.size() != 2) return std::nullopt;
    const FormPair* state = only_pair_named(pairs, "state");
    const FormPair* code = only_pair_named(pairs, "code");
    if (!state || !code) return std::nullopt;
    if (!constant_time_equal(state->second, expected_state) || !is_token_text(code->second)) return std::nullopt;
    return SecretString(code->second);
}

std::string callback_answer(bool accepted) {
    return accepted ? answer("200 OK", "Вход завершён. Вернитесь в MORV.")
                    : answer("400 Bad Request", "Некорректный callback.");
}

}  // namespace morv
