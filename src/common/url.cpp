/*
 * Serialises a parsed URL and its parts from the stored components, and looks up the special
 * schemes with their default ports. The longer getters build on shorter ones: href joins host and
 * pathname, and origin uses host too. An optional component can be absent or present but empty;
 * href keeps that difference for query and fragment, while search and hash do not.
 */
#include "common/url.h"

#include <array>
#include <utility>

namespace morv {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Compares exactly, so the scheme must already be lower case. The pointer refers to the constant
// table and stays valid.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
    for (const SpecialScheme& special : special_schemes) {
        if (special.name == scheme) {
            return &special;
        }
    }
    return nullptr;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) { return find_special_scheme(scheme) != nullptr; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    const SpecialScheme* special = find_special_scheme(scheme);
    // A missing port covers both "file" and unknown schemes; is_special_scheme tells them apart.
    return special != nullptr ? special->port : std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::href() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out += ":" + password_;
            }
            out += "@";
        }
        out += host();
    } else if (!has_opaque_path() && std::get<0>(path_).size() > 1 && std::get<0>(path_).front().empty()) {
        // Keeps a path that starts with "//" from being read back as a host.
        out += "/.";
    }
    // With scheme "x", no host and the segments "" and "p", pathname gives "//p" and the output
    // reads "x:/.//p".
    out += pathname();
    if (query_) {
        out += "?" + *query_;
    }
    if (fragment_) {
        out += "#" + *fragment_;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // The path of a blob URL is read as a URL itself, and its origin counts only for http and
        // https. The recursion ends there, as the inner scheme is not blob.
        const auto inner = parse_url(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (!is_special() || scheme_ == "file") {
        return "null";
    }
    // port_ is empty for a default port, so an explicit 443 under https gives the same origin as
    // none.
    return scheme_ + "://" + host();
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
    if (!host_) {
        return "";
    }
    if (!port_) {
        return *host_;
    }
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(""); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : ""; }

std::string Url::pathname() const {
    if (const auto* opaque = std::get_if<std::string>(&path_)) {
        return *opaque;
    }
    std::string out;
    for (const std::string& segment : std::get<0>(path_)) {
        out += "/" + segment;
    }
    return out;
}

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : ""; }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : ""; }

}  // namespace morv
