#include "shell/asset_server.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include <brotli/decode.h>

#include "common/crypto.h"
#include "common/percent_encoding.h"
#include "common/utf8.h"

namespace morv {
namespace {

constexpr std::string_view kAsciiSpace = " \t\n\f\r";

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr ContentType kContentTypes[] = {
    {"html", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ico", "image/vnd.microsoft.icon"},
    {"woff2", "font/woff2"},
};

constexpr std::string_view kUnknownContentType = "application/octet-stream";

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view content_type_of(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return kUnknownContentType;
    }
    const std::string_view extension = key.substr(dot + 1);
    for (const ContentType& known : kContentTypes) {
        if (known.extension == extension) return known.type;
    }
    return kUnknownContentType;
}

// The request path as a table key without its leading "/".
std::string asset_path(std::string_view request_path) {
    if (ends_with(request_path, "/")) request_path.remove_suffix(1);
    std::string path = to_valid_utf8(percent_decode(request_path));
    if (path.empty()) return "index.html";
    if (path.front() == '/') path.erase(0, 1);
    return path;
}

const EmbeddedAsset* find_asset(const AssetTable& table, const std::string& key) {
    auto found = std::ranges::find(table.assets, key, &EmbeddedAsset::key);
    return found == table.assets.end() ? nullptr : &*found;
}

const EmbeddedAsset* find_with_fallbacks(const AssetTable& table, const std::string& path) {
    const std::array<std::string, 4> candidates = {
        "/" + path,
        "/" + path + ".html",
        "/" + path + "/index.html",
        "/index.html",
    };
    for (const std::string& key : candidates) {
        if (const EmbeddedAsset* asset = find_asset(table, key)) return asset;
    }
    return nullptr;
}

// The whole decompressed stream; nothing when it is corrupt, cut short or followed
// by other bytes.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out(std::max<std::size_t>(compressed.size() * 4, 4096));
    std::size_t written = 0;
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    while (true) {
        std::uint8_t* next_out = out.data() + written;
        std::size_t available_out = out.size() - written;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        written = static_cast<std::size_t>(next_out - out.data());
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
        out.resize(written);
        return out;
    }
}

std::string random_nonce() {
    std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
    os_random_bytes(bytes);
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), bytes.size());
    return std::to_string(value);
}

// Replaces each occurrence of the placeholder in the page by a fresh nonce; answers
// the nonces in their order.
std::vector<std::string> replace_nonce_placeholders(std::string& page, std::string_view placeholder) {
    std::vector<std::string> nonces;
    std::size_t at = 0;
    while ((at = page.find(placeholder, at)) != std::string::npos) {
        std::string nonce = random_nonce();
        page.replace(at, placeholder.size(), nonce);
        at += nonce.size();
        nonces.push_back(std::move(nonce));
    }
    return nonces;
}

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<std::string> split_on_space(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(kAsciiSpace, at)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(kAsciiSpace, at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<CspDirective> parse_policy(std::string_view policy) {
    std::vector<CspDirective> directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        const std::size_t end = std::min(policy.find(';', start), policy.size());
        std::vector<std::string> words = split_on_space(policy.substr(start, end - start));
        if (!words.empty()) {
            CspDirective directive{std::move(words.front()), {}};
            directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                                     std::make_move_iterator(words.end()));
            directives.push_back(std::move(directive));
        }
        start = end + 1;
    }
    return directives;
}

std::string serialize_policy(const std::vector<CspDirective>& directives) {
    std::string text;
    for (const CspDirective& directive : directives) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        for (const std::string& source : directive.sources) text += " " + source;
    }
    return text;
}

const std::vector<std::string>& page_entry(const std::map<std::string, std::vector<std::string>>& table,
                                           const std::string& key) {
    static const std::vector<std::string> kNone;
    auto found = table.find(key);
    return found == table.end() ? kNone : found->second;
}

// Adds 'self' when the directive lacks it, then a nonce source for each nonce, then
// the hashes of every page and those of this page. A missing directive is appended
// only when there is a nonce or a hash to add.
void extend_directive(std::vector<CspDirective>& directives, std::string_view name,
                      const std::vector<std::string>& nonces, const std::vector<std::string>& global_hashes,
                      const std::vector<std::string>& page_hashes) {
    auto found = std::ranges::find(directives, name, &CspDirective::name);
    if (found == directives.end()) {
        if (nonces.empty() && global_hashes.empty() && page_hashes.empty()) return;
        directives.push_back(CspDirective{std::string(name), {}});
        found = directives.end() - 1;
    }
    std::vector<std::string>& sources = found->sources;
    if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
    for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
    sources.insert(sources.end(), global_hashes.begin(), global_hashes.end());
    sources.insert(sources.end(), page_hashes.begin(), page_hashes.end());
}

}  // namespace

std::optional<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path) {
    const AssetTable& table = context.assets;
    const EmbeddedAsset* asset = find_with_fallbacks(table, asset_path(request_path));
    if (!asset) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> body = brotli_decompress(asset->compressed);
    if (!body) return std::nullopt;

    AssetResponse response{.body = std::move(*body),
                           .content_type = std::string(content_type_of(asset->key)),
                           .content_security_policy = std::nullopt};
    if (!ends_with(asset->key, ".html")) return response;

    std::string page(response.body.begin(), response.body.end());
    const std::vector<std::string> script_nonces = replace_nonce_placeholders(page, kScriptNoncePlaceholder);
    const std::vector<std::string> style_nonces = replace_nonce_placeholders(page, kStyleNoncePlaceholder);
    response.body.assign(page.begin(), page.end());

    std::vector<CspDirective> policy = parse_policy(context.content_security_policy);
    extend_directive(policy, "script-src", script_nonces, table.script_hashes,
                     page_entry(table.page_script_hashes, asset->key));
    extend_directive(policy, "style-src", style_nonces, table.style_hashes,
                     page_entry(table.page_style_hashes, asset->key));
    response.content_security_policy = serialize_policy(policy);
    return response;
}

}  // namespace morv
