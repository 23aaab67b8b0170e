#include "substitutions.h"

#include <algorithm>

namespace morv::gen {
namespace {

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The length of the placeholder name that starts at `at`, or 0 when no closing
// "@" follows a run of name characters.
std::size_t placeholder_name_length(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (end == at || end == text.size() || text[end] != '@') return 0;
    return end - at;
}

}  // namespace

void Substitutions::set(std::string name, std::string value) {
    values_.insert_or_assign(std::move(name), std::move(value));
}

Result<std::string> Substitutions::apply(std::string_view text) const {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t marker = text.find('@', at);
        if (marker == std::string_view::npos) break;
        out.append(text.substr(at, marker - at));
        std::size_t length = placeholder_name_length(text, marker + 1);
        if (length == 0) {
            out.push_back('@');
            at = marker + 1;
            continue;
        }
        std::string_view name = text.substr(marker + 1, length);
        auto found = values_.find(name);
        if (found == values_.end()) return fail("no value for the placeholder @" + std::string(name) + "@");
        out.append(found->second);
        at = marker + length + 2;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

}  // namespace morv::gen
