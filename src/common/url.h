// A URL as the WHATWG URL Standard parses and serialises it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morv {

class Url {
public:
    // The attributes of the Standard's URL API, serialised as it does.
    std::string href() const;
    std::string origin() const;  // "null" for an opaque origin
    std::string protocol() const;
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    std::string host() const;
    std::string hostname() const;
    std::string port() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    // The components.
    const std::string& scheme() const { return scheme_; }  // lower case, without ":"
    // The serialised host (possibly empty), or nullopt when the URL has no host.
    const std::optional<std::string>& host_text() const { return host_; }
    // The port, or nullopt when none is given or it is the scheme's default.
    std::optional<std::uint16_t> port_number() const { return port_; }
    // Without the leading "?" or "#": an empty one is present, a missing one is not.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
    bool is_special() const;

private:
    friend class UrlParser;
    Url() = default;  // every Url comes from the parser

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    // A list of segments, or the opaque path of a URL such as "mailto:x".
    std::variant<std::vector<std::string>, std::string> path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parses `input` as an absolute URL, or as a reference resolved against `base`.
// Any bytes are accepted; invalid UTF-8 is read as U+FFFD. nullopt on failure.
std::optional<Url> parse_url(std::string_view input);
std::optional<Url> parse_url(std::string_view input, const Url& base);

// "ftp", "file", "http", "https", "ws" and "wss".
bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme; nullopt for "file" and other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace morv
