/*
 * Turns version text into a SemVer, ranks two of them, and writes one back as text. Parsing peels
 * the string from the right: build metadata at the first plus, then the pre-release at the first
 * hyphen, then exactly three core numbers. A failed step yields nullopt for the whole input. Core
 * numbers become integers, while identifiers stay text and are ranked as text.
 */
#include "common/semver.h"

#include <algorithm>
#include <charconv>

namespace morv {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for empty text as well, so parse_number and parse_identifiers rule that out first.
bool is_numeric(std::string_view identifier) { return std::ranges::all_of(identifier, is_digit); }

// A lone "0" does not count, "01" does.
bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0;;) {
        const std::size_t dot = text.find('.', begin);
        // On the last part dot is npos, and substr cuts the oversized count to the rest of the
        // text. "a..b" gives "a", "" and "b"; empty text gives one empty part.
        parts.push_back(text.substr(begin, dot - begin));
        if (dot == std::string_view::npos) return parts;
        begin = dot + 1;
    }
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones without
// leading zeros when `numeric_without_zeros` is set (pre-release, not build).
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_without_zeros) {
    std::vector<std::string> identifiers;
    for (std::string_view part : split_dots(text)) {
        if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) return std::nullopt;
        if (numeric_without_zeros && is_numeric(part) && has_leading_zero(part)) return std::nullopt;
        // Copies the view, so the result does not depend on the lifetime of the input.
        identifiers.emplace_back(part);
    }
    return identifiers;
}

std::optional<std::uint64_t> parse_number(std::string_view digits) {
    if (digits.empty() || !is_numeric(digits) || has_leading_zero(digits)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports a value above 64 bits as an error, which is how 18446744073709551616 is
    // refused.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Numeric identifiers are compared without conversion, so they may exceed 64 bits: "9" is below
// "10" by length, and "10" below "11" by digits.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // No leading zeros, so the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below an alphanumeric one, so "99" comes before "a".
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// Needs non-empty identifiers: an empty first one would lose its dot.
std::string join_dots(const std::vector<std::string>& identifiers) {
    std::string text;
    for (const auto& identifier : identifiers) {
        if (!text.empty()) text += '.';
        text += identifier;
    }
    return text;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // The plus must be found before the hyphen, since build metadata may contain hyphens:
    // "1.0.0+a-b" has no pre-release.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // Only the first hyphen separates; later ones belong to identifiers, as in "1.0.0-a-b".
    if (const std::size_t hyphen = text.find('-'); hyphen != std::string_view::npos) {
        auto pre_release = parse_identifiers(text.substr(hyphen + 1), true);
        if (!pre_release) return std::nullopt;
        version.pre_release = std::move(*pre_release);
        text = text.substr(0, hyphen);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    const auto major = parse_number(core[0]);
    const auto minor = parse_number(core[1]);
    const auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // Shared positions decide first; when they all tie, the longer list ranks higher, so "alpha"
    // is below "alpha.1".
    const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) return order;
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const SemVer& version) {
    std::string text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                       std::to_string(version.patch);
    if (!version.pre_release.empty()) text += '-' + join_dots(version.pre_release);
    if (!version.build.empty()) text += '+' + join_dots(version.build);
    return text;
}

}  // namespace morv
