#include "shell/label_glob.h"

#include <cstddef>
#include <optional>

namespace morv {
namespace {

struct ClassMatch {
    bool matched;
    std::size_t pattern_length;  // bytes of the whole "[...]"
};

// Matches `byte` against the set that opens at `pattern[start]` == '['; nothing
// when the set has no closing bracket.
std::optional<ClassMatch> match_class(std::string_view pattern, std::size_t start, char byte) noexcept {
    std::size_t at = start + 1;
    bool negated = false;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        negated = true;
        ++at;
    }
    bool matched = false;
    bool first = true;
    while (at < pattern.size() && (first || pattern[at] != ']')) {
        first = false;
        const char low = pattern[at];
        if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
            const char high = pattern[at + 2];
            auto value = static_cast<unsigned char>(byte);
            if (static_cast<unsigned char>(low) <= value && value <= static_cast<unsigned char>(high)) {
                matched = true;
            }
            at += 3;
        } else {
            if (low == byte) matched = true;
            ++at;
        }
    }
    if (at >= pattern.size()) return std::nullopt;
    return ClassMatch{matched != negated, at + 1 - start};
}

}  // namespace

bool label_glob_matches(std::string_view pattern, std::string_view label) noexcept {
    std::size_t p = 0;
    std::size_t l = 0;
    // Where to resume after the last "*": the pattern just past it, and the label
    // byte it is to swallow next.
    std::optional<std::size_t> star_pattern;
    std::size_t star_label = 0;

    while (l < label.size()) {
        if (p < pattern.size()) {
            const char token = pattern[p];
            if (token == '*') {
                star_pattern = ++p;
                star_label = l;
                continue;
            }
            if (token == '?') {
                ++p;
                ++l;
                continue;
            }
            if (token == '[') {
                if (auto set = match_class(pattern, p, label[l])) {
                    if (set->matched) {
                        p += set->pattern_length;
                        ++l;
                        continue;
                    }
                } else if (label[l] == '[') {
                    ++p;
                    ++l;
                    continue;
                }
            } else if (token == label[l]) {
                ++p;
                ++l;
                continue;
            }
        }
        if (!star_pattern) return false;
        p = *star_pattern;
        l = ++star_label;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace morv
