/*
 * Converts between form text and name-value pairs. One template does the parsing for both plain
 * and secret strings, so the two cannot drift apart; the text type chosen by the caller is also
 * used for each intermediate copy.
 */
#include "common/form_urlencoded.h"

#include <algorithm>
#include <cstddef>

#include "common/percent_encoding.h"
#include "common/utf8.h"

namespace morv {

namespace {

std::string_view view_of(const std::string& text) { return text; }
std::string_view view_of(const SecretString& text) { return text.view(); }

template <class Text>
Text decode_form_text(std::string_view text) {
    // Plus signs go first: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c". In the other order the
    // escaped plus would turn into a space as well.
    Text plus_as_space(text);
    std::replace(plus_as_space.data(), plus_as_space.data() + plus_as_space.size(), '+', ' ');
    Text decoded;
    append_percent_decoded(decoded, view_of(plus_as_space));
    // UTF-8 is checked after decoding, since one character may be spread over several escapes, as
    // in "%C3%A9".
    Text valid;
    append_valid_utf8(valid, view_of(decoded));
    return valid;
}

template <class Text>
std::vector<std::pair<Text, Text>> parse_pairs(std::string_view input) {
    std::vector<std::pair<Text, Text>> pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view piece = input.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            // Without "=" the count is npos and the whole piece is the name, with an empty value.
            const std::string_view name = piece.substr(0, equals);
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
            pairs.emplace_back(decode_form_text<Text>(name), decode_form_text<Text>(value));
        }
        // After the last piece this is one past the size, which ends the loop.
        start = end + 1;
    }
    return pairs;
}

void append_form_text(std::string& out, std::string_view text) {
    for (const char c : to_valid_utf8(text)) {
        if (c == ' ') {
            out.push_back('+');
        } else {
            append_percent_encoded(out, std::string_view(&c, 1), PercentEncodeSet::form_urlencoded);
        }
    }
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) { return parse_pairs<std::string>(input); }

std::vector<SecretFormPair> parse_secret_form_urlencoded(std::string_view input) {
    return parse_pairs<SecretString>(input);
}

std::string serialise_form_urlencoded(const std::vector<FormPair>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair writes at least its "=", so an empty output means the first pair, even when
        // names are empty.
        if (!out.empty()) {
            out.push_back('&');
        }
        append_form_text(out, name);
        out.push_back('=');
        append_form_text(out, value);
    }
    return out;
}

}  // namespace morv
