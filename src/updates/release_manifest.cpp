/*
 * Takes the release facts and the download for one target out of a parsed update manifest.
 * read_release and read_release_download work independently on the same JSON, so one can give a
 * value where the other gives none. Member types are tested before conversion, which turns a wrong
 * type into an empty result where the JSON library would throw. Dates are validated by character
 * position and then kept as text.
 */
#include "updates/release_manifest.h"

#include <array>

namespace morv {
namespace {

// A member that must be text when present: nullopt when absent, and `bad` set
// when it is present with another type.
std::optional<std::string> optional_text(const nlohmann::json& object, std::string_view key, bool& bad) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    // A JSON null is present but no string, so it counts as bad and not as absent.
    if (!found->is_string()) {
        // Set here but never cleared, so one flag can gather the outcome of several calls.
        bad = true;
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::string> required_text(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The value of `digits` ASCII digits at `at`, or -1.
int digits_at(std::string_view text, std::size_t at, std::size_t digits) {
    // A text that is too short gives -1 as well, which no run of digits can produce, so callers
    // need no length check of their own.
    if (at + digits > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// 2024 and 2000 are leap years; 2100 is not, being divisible by 100 but not by 400.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be from 1 to 12, or the index leaves the table.
    return month == 2 && is_leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// A position past the end is simply no match.
bool matches(std::string_view text, std::size_t at, char expected) { return at < text.size() && text[at] == expected; }

bool is_either(std::string_view text, std::size_t at, char upper, char lower) {
    return matches(text, at, upper) || matches(text, at, lower);
}

// RFC 3339 section 5.6 "date-time": full-date "T" full-time, with an optional
// fraction of a second and a "Z" or numeric offset; "T" and "Z" in either case.
bool is_rfc3339_date_time(std::string_view text) {
    const int year = digits_at(text, 0, 4);
    const int month = digits_at(text, 5, 2);
    const int day = digits_at(text, 8, 2);
    const int hour = digits_at(text, 11, 2);
    const int minute = digits_at(text, 14, 2);
    const int second = digits_at(text, 17, 2);
    // The order matters: year and month are checked before days_in_month uses them. Second 60 is
    // let through for leap seconds, at any time of day.
    if (year < 0 || !matches(text, 4, '-') || month < 1 || month > 12 || !matches(text, 7, '-') || day < 1 ||
        day > days_in_month(year, month) || !is_either(text, 10, 'T', 't') || hour < 0 || hour > 23 ||
        !matches(text, 13, ':') || minute < 0 || minute > 59 || !matches(text, 16, ':') || second < 0 ||
        second > 60) {
        return false;
    }
    std::size_t at = 19;
    if (matches(text, at, '.')) {
        // Steps over the point and remembers where the digits begin; a point with no digit after
        // it is refused.
        const std::size_t digits_start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == digits_start) return false;
    }
    if (is_either(text, at, 'Z', 'z')) return at + 1 == text.size();
    if (!matches(text, at, '+') && !matches(text, at, '-')) return false;
    // Counted from the sign, "+03:00" has its hour at 1, the colon at 3, the minute at 4, and must
    // end the text at 6.
    const int offset_hour = digits_at(text, at + 1, 2);
    const int offset_minute = digits_at(text, at + 4, 2);
    return offset_hour >= 0 && offset_hour <= 23 && matches(text, at + 3, ':') && offset_minute >= 0 &&
           offset_minute <= 59 && at + 6 == text.size();
}

// Only the presence and type of the two texts are checked; their content is left to the caller.
std::optional<ReleaseDownload> download_in(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto url = required_text(object, "url");
    auto signature = required_text(object, "signature");
    if (!url || !signature) return std::nullopt;
    return ReleaseDownload{std::move(*url), std::move(*signature)};
}

}  // namespace

// The result is a view into the argument's characters and must not outlive them. "vv0.7.0" gives
// "0.7.0", "v" gives an empty text, and a capital "V" stays.
std::string_view without_leading_v(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    return text;
}

std::optional<Release> read_release(const nlohmann::json& manifest) {
    if (!manifest.is_object()) return std::nullopt;
    const auto version_text = required_text(manifest, "version");
    if (!version_text) return std::nullopt;
    auto version = parse_semver(without_leading_v(*version_text));
    if (!version) return std::nullopt;
    bool bad = false;
    auto notes = optional_text(manifest, "notes", bad);
    auto pub_date = optional_text(manifest, "pub_date", bad);
    // One check after both reads, since `bad` may come from either.
    if (bad || (pub_date && !is_rfc3339_date_time(*pub_date))) return std::nullopt;
    return Release{std::move(*version), std::move(notes), std::move(pub_date)};
}

std::optional<ReleaseDownload> read_release_download(const nlohmann::json& manifest, std::string_view target) {
    if (!manifest.is_object()) return std::nullopt;
    const auto platforms = manifest.find("platforms");
    // Only a missing `platforms` leads to the top level. One that is null, empty or lacks the
    // target gives none, even beside a usable top-level download.
    if (platforms == manifest.end()) return download_in(manifest);
    if (!platforms->is_object()) return std::nullopt;
    const auto entry = platforms->find(target);
    if (entry == platforms->end()) return std::nullopt;
    return download_in(*entry);
}

}  // namespace morv
