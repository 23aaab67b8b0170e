// The basic URL parser of the URL Standard: one state machine over the input,
// a pointer into it, and a buffer that collects the component being read.
#include <cstddef>
#include <cstdint>

#include "common/percent_encoding.h"
#include "common/url.h"
#include "common/url_host.h"
#include "common/utf8.h"

namespace morv {

namespace {

// Bytes reach the states as unsigned values from 0 to 255, so -1 cannot be mistaken for one of
// them, not even for 0xFF.
constexpr int eof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Tests for eof before the cast, because -1 narrowed to char would be the same as the byte 0xFF.
bool is_one_of(int c, std::string_view set) {
    return c != eof && set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Accepts both "C:" and "C|". path() rewrites the second form when it stores it as the first
// segment of a file URL.
bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// The letter has to fill a whole segment: "C|" and "C:/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
    return text.size() >= 2 && is_windows_drive_letter(text.substr(0, 2)) &&
           (text.size() == 2 || is_one_of(static_cast<unsigned char>(text[2]), "/\\?#"));
}

// The encoded spellings of a dot count in either letter case, so "%2E%2e" climbs a level just as
// ".." does.
bool is_single_dot_segment(std::string_view segment) { return segment == "." || iequals(segment, "%2e"); }

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || iequals(segment, ".%2e") || iequals(segment, "%2e.") || iequals(segment, "%2e%2e");
}

// Strips leading and trailing C0 controls and spaces, and drops every tab and newline.
std::string preprocess(std::string_view input) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // stripped as if they were controls.
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && is_c0_or_space(input.back())) {
        input.remove_suffix(1);
    }
    std::string out;
    out.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Parses one input, once. run() hands the current byte to step(), which calls the method for
// state_; that method returns false to fail, or stores what it read and may pick the next state.
// run() then moves pointer_ on by one, so a state that does --pointer_ makes the next state read
// the same byte again, and one that does ++pointer_ skips a byte it has already checked through
// remaining(). Text that is not finished yet waits in buffer_.
class UrlParser {
public:
    // Invalid UTF-8 is replaced before anything is stripped or parsed. Only the pointer to the
    // base is kept, so the base must outlive run().
    UrlParser(std::string_view input, const Url* base) : input_(preprocess(to_valid_utf8(input))), base_(base) {}

    std::optional<Url> run() {
        for (;;) {
            if (!step(current())) {
                return std::nullopt;
            }
            if (pointer_ >= size()) {
                // The result is moved out, so run() cannot be called a second time.
                return std::move(url_);
            }
            ++pointer_;
        }
    }

private:
    enum class State {
        scheme_start,
        scheme,
        no_scheme,
        special_relative_or_authority,
        path_or_authority,
        relative,
        relative_slash,
        special_authority_slashes,
        special_authority_ignore_slashes,
        authority,
        host,
        port,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
    };

    // Signed, because pointer_ can be -1 here; against an unsigned size that would compare as a
    // huge number and end the loop.
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }

    int current() const {
        // The cast to unsigned char keeps a 0xFF byte from turning into eof.
        return pointer_ >= 0 && pointer_ < size() ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                                                   : eof;
    }

    // The input after the current code point.
    std::string_view remaining() const {
        const std::ptrdiff_t start = pointer_ + 1;
        return start < size() ? std::string_view(input_).substr(static_cast<std::size_t>(start)) : std::string_view();
    }

    // The input from the current code point on.
    std::string_view rest() const {
        return pointer_ >= 0 && pointer_ < size() ? std::string_view(input_).substr(static_cast<std::size_t>(pointer_))
                                 : std::string_view();
    }

    // Depends on url_.scheme_, so a state that takes the scheme from the base must set it before
    // asking.
    bool special() const { return url_.is_special(); }

    // std::get throws when the path is an opaque string. no_scheme() keeps opaque bases away from
    // relative(), and scheme() picks an opaque path for non-special schemes only.
    std::vector<std::string>& segments() { return std::get<0>(url_.path_); }

    // A component delimiter of the authority, host and port states.
    bool ends_authority(int c) const { return c == eof || is_one_of(c, "/?#") || (special() && c == '\\'); }

    void shorten_path() {
        auto& path = segments();
        if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
            return;
        }
        if (!path.empty()) {
            path.pop_back();
        }
    }

    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    void start_query() {
        url_.query_ = "";
        state_ = State::query;
    }

    void start_fragment() {
        // fragment() appends straight to this value, so it must exist before that state runs.
        url_.fragment_ = "";
        state_ = State::fragment;
    }

    bool step(int c) {
        switch (state_) {
        case State::scheme_start: return scheme_start(c);
        case State::scheme: return scheme(c);
        case State::no_scheme: return no_scheme(c);
        case State::special_relative_or_authority: return special_relative_or_authority(c);
        case State::path_or_authority: return path_or_authority(c);
        case State::relative: return relative(c);
        case State::relative_slash: return relative_slash(c);
        case State::special_authority_slashes: return special_authority_slashes(c);
        case State::special_authority_ignore_slashes: return special_authority_ignore_slashes(c);
        case State::authority: return authority(c);
        case State::host: return host(c);
        case State::port: return port(c);
        case State::file: return file(c);
        case State::file_slash: return file_slash(c);
        case State::file_host: return file_host(c);
        case State::path_start: return path_start(c);
        case State::path: return path(c);
        case State::opaque_path: return opaque_path(c);
        case State::query: return query(c);
        case State::fragment: return fragment(c);
        }
        // Each State has its case above; this covers a value outside the enumeration.
        return false;
    }

    bool scheme_start(int c) {
        if (is_ascii_alpha(c)) {
            buffer_.push_back(ascii_lower(c));
            state_ = State::scheme;
        } else {
            state_ = State::no_scheme;
            --pointer_;
        }
        return true;
    }

    bool scheme(int c) {
        if (is_ascii_alphanumeric(c) || is_one_of(c, "+-.")) {
            buffer_.push_back(ascii_lower(c));
            return true;
        }
        if (c != ':') {
            // Not a scheme after all: read the whole input again as a reference.
            buffer_.clear();
            state_ = State::no_scheme;
            // run() adds one, so the next byte read is the first of the input.
            pointer_ = -1;
            return true;
        }
        url_.scheme_ = std::move(buffer_);
        // A moved-from string has an unspecified value, and the following states expect an empty
        // buffer.
        buffer_.clear();
        // "file" is tested first because it is a special scheme as well and would otherwise be
        // read by the authority rules.
        if (url_.scheme_ == "file") {
            state_ = State::file;
        } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::special_relative_or_authority;
        } else if (special()) {
            state_ = State::special_authority_slashes;
        } else if (remaining().starts_with('/')) {
            state_ = State::path_or_authority;
            // Skips the slash just seen by the lookahead, so path_or_authority() judges the byte
            // after it.
            ++pointer_;
        } else {
            // Switches the variant from a segment list to a string, which opaque_path() requires.
            url_.path_ = std::string();
            state_ = State::opaque_path;
        }
        return true;
    }

    // A reference needs a base, and an opaque base allows nothing but a new fragment: "#x" against
    // "data:text/html,hi" keeps scheme, path and query, while "x" fails.
    bool no_scheme(int c) {
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
            return false;
        }
        if (base_->has_opaque_path()) {
            url_.scheme_ = base_->scheme_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            start_fragment();
        } else {
            state_ = base_->scheme_ != "file" ? State::relative : State::file;
            --pointer_;
        }
        return true;
    }

    bool special_relative_or_authority(int c) {
        if (c == '/' && remaining().starts_with('/')) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            state_ = State::relative;
            --pointer_;
        }
        return true;
    }

    bool path_or_authority(int c) {
        if (c == '/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    bool relative(int c) {
        // Must come first, since special() in the next test reads it.
        url_.scheme_ = base_->scheme_;
        if (c == '/' || (special() && c == '\\')) {
            state_ = State::relative_slash;
            return true;
        }
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        // An empty reference keeps the path and query of the base, "?q" replaces the query, and
        // "#f" only adds a fragment.
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != eof) {
            url_.query_.reset();
            // Drops the last segment of the base: "x" against "/dir/file" gives "/dir/x".
            shorten_path();
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    bool relative_slash(int c) {
        if (special() && (c == '/' || c == '\\')) {
            state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
            state_ = State::authority;
        } else {
            // "/p" keeps the host of the base but not its path, which has not been copied at this
            // point.
            copy_authority_from_base();
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    bool special_authority_slashes(int c) {
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with('/')) {
            ++pointer_;
        } else {
            --pointer_;
        }
        return true;
    }

    bool special_authority_ignore_slashes(int c) {
        if (c != '/' && c != '\\') {
            state_ = State::authority;
            --pointer_;
        }
        return true;
    }

    // Reads ahead to find out whether there is user information. Each "@" turns the buffer into
    // credentials; at a delimiter, the buffer holds what follows the last "@", and host() reads
    // that again from the input.
    bool authority(int c) {
        if (c == '@') {
            if (at_sign_seen_) {
                // An "@" before the last one belongs to the credentials. For "a@b@h" the second
                // "@" finds "b" in the buffer, and the username becomes "a%40b".
                buffer_.insert(0, "%40");
            }
            at_sign_seen_ = true;
            for (const char byte : buffer_) {
                // Only the first colon separates: "u:p:q" gives the username "u" and the password
                // "p%3Aq". The flag lasts across several "@" signs.
                if (byte == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
                append_percent_encoded(target, std::string_view(&byte, 1), PercentEncodeSet::userinfo);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) {
                return false;
            }
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_.push_back(static_cast<char>(c));
        }
        return true;
    }

    bool set_host_from_buffer() {
        auto parsed = parse_host(buffer_, !special());
        if (!parsed) {
            return false;
        }
        url_.host_ = std::move(*parsed);
        buffer_.clear();
        return true;
    }

    bool host(int c) {
        // A colon inside brackets is part of an IPv6 address, so in "[::1]:8080" only the last
        // colon starts the port.
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty() || !set_host_from_buffer()) {
                return false;
            }
            state_ = State::port;
        } else if (ends_authority(c)) {
            --pointer_;
            if (special() && buffer_.empty()) {
                return false;
            }
            if (!set_host_from_buffer()) {
                return false;
            }
            state_ = State::path_start;
        } else {
            if (c == '[') {
                inside_brackets_ = true;
            } else if (c == ']') {
                inside_brackets_ = false;
            }
            buffer_.push_back(static_cast<char>(c));
        }
        return true;
    }

    bool port(int c) {
        if (is_ascii_digit(c)) {
            buffer_.push_back(static_cast<char>(c));
            return true;
        }
        if (!ends_authority(c)) {
            return false;
        }
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (const char digit : buffer_) {
                value = value * 10 + static_cast<std::uint32_t>(digit - '0');
                // Checked after each digit, so value never exceeds 65535 * 10 + 9 = 655359 and
                // cannot overflow, however long the port is. Leading zeros do no harm: "0018443"
                // is 18443.
                if (value > 65535) {
                    return false;
                }
            }
            const auto number = static_cast<std::uint16_t>(value);
            if (number == default_port(url_.scheme_)) {
                url_.port_.reset();
            } else {
                url_.port_ = number;
            }
            buffer_.clear();
        }
        state_ = State::path_start;
        --pointer_;
        return true;
    }

    bool base_is_file() const { return base_ != nullptr && base_->scheme_ == "file"; }

    bool file(int c) {
        url_.scheme_ = "file";
        // A file URL has a host even when none is written; it is then empty, not missing.
        url_.host_ = "";
        if (c == '/' || c == '\\') {
            state_ = State::file_slash;
        } else if (base_is_file()) {
            url_.host_ = base_->host_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (c == '?') {
                start_query();
            } else if (c == '#') {
                start_fragment();
            } else if (c != eof) {
                url_.query_.reset();
                if (!starts_with_windows_drive_letter(rest())) {
                    shorten_path();
                } else {
                    segments().clear();
                }
                state_ = State::path;
                --pointer_;
            }
        } else {
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    bool file_slash(int c) {
        if (c == '/' || c == '\\') {
            state_ = State::file_host;
            return true;
        }
        if (base_is_file()) {
            url_.host_ = base_->host_;
            const auto* base_path = std::get_if<std::vector<std::string>>(&base_->path_);
            if (!starts_with_windows_drive_letter(rest()) && base_path != nullptr && !base_path->empty() &&
                is_normalized_windows_drive_letter(base_path->front())) {
                segments().push_back(base_path->front());
            }
        }
        state_ = State::path;
        --pointer_;
        return true;
    }

    bool file_host(int c) {
        if (!(c == eof || is_one_of(c, "/\\?#"))) {
            buffer_.push_back(static_cast<char>(c));
            return true;
        }
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
            // "file://C:/" names a drive, not a host: the buffer starts the path.
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host_ = "";
            state_ = State::path_start;
        } else {
            if (!set_host_from_buffer()) {
                return false;
            }
            if (url_.host_ == "localhost") {
                url_.host_ = "";
            }
            state_ = State::path_start;
        }
        return true;
    }

    bool path_start(int c) {
        if (special()) {
            state_ = State::path;
            if (c != '/' && c != '\\') {
                --pointer_;
            }
        } else if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != eof) {
            state_ = State::path;
            if (c != '/') {
                --pointer_;
            }
        }
        return true;
    }

    bool path(int c) {
        const bool slash = c == '/' || (special() && c == '\\');
        if (!(c == eof || slash || c == '?' || c == '#')) {
            const char byte = static_cast<char>(c);
            append_percent_encoded(buffer_, std::string_view(&byte, 1), PercentEncodeSet::path);
            return true;
        }
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            // A dot segment at the end leaves an empty last segment, so "/a/b/." gives "/a/b/" and
            // "/a/.." gives "/". Before a slash nothing is added, because the next segment
            // follows.
            if (!slash) {
                segments().emplace_back();
            }
        } else if (is_single_dot_segment(buffer_)) {
            if (!slash) {
                segments().emplace_back();
            }
        } else {
            // Only the first segment can be a drive. Storing "C|" as "C:" is what lets
            // shorten_path() and file_slash() recognise it later.
            if (url_.scheme_ == "file" && segments().empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            segments().push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        }
        return true;
    }

    // Slashes and dots have no meaning in an opaque path, so nothing is split or removed.
    bool opaque_path(int c) {
        auto& path = std::get<std::string>(url_.path_);
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c == ' ') {
            // A space before the query or fragment is kept visible, so that
            // serialising and parsing again gives the same path.
            const std::string_view after = remaining();
            path += after.starts_with('?') || after.starts_with('#') ? "%20" : " ";
        } else if (c != eof) {
            const char byte = static_cast<char>(c);
            append_percent_encoded(path, std::string_view(&byte, 1), PercentEncodeSet::c0_control);
        }
        return true;
    }

    bool query(int c) {
        // A further "?" is data; only "#" or the end closes the query, which is then encoded in
        // one go.
        if (c != eof && c != '#') {
            buffer_.push_back(static_cast<char>(c));
            return true;
        }
        const auto set = special() ? PercentEncodeSet::special_query : PercentEncodeSet::query;
        append_percent_encoded(*url_.query_, buffer_, set);
        buffer_.clear();
        if (c == '#') {
            start_fragment();
        }
        return true;
    }

    bool fragment(int c) {
        if (c != eof) {
            const char byte = static_cast<char>(c);
            append_percent_encoded(*url_.fragment_, std::string_view(&byte, 1), PercentEncodeSet::fragment);
        }
        return true;
    }

    // Never changes after construction, so the views from remaining() and rest() stay valid.
    const std::string input_;
    const Url* const base_;
    Url url_;
    State state_ = State::scheme_start;
    std::ptrdiff_t pointer_ = 0;
    // Shared by the states, so each must leave it empty for the next. The exception is
    // file_host(), which passes a drive letter on to path().
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

std::optional<Url> parse_url(std::string_view input) { return UrlParser(input, nullptr).run(); }

// The base is needed only during the call; the parts taken from it are copied into the result.
std::optional<Url> parse_url(std::string_view input, const Url& base) { return UrlParser(input, &base).run(); }

}  // namespace morv
