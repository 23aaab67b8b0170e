/*
 * Feeds small JSON manifests to read_release and read_release_download and checks what is read and
 * what is refused. Most refusals sit in tables whose rows each spoil one thing in an otherwise
 * plausible manifest, with the row's name or date as the trace. The accepted cases also compare
 * the values that were read.
 */
#include "updates/release_manifest.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

// The base manifest is readable on its own, so the outcome depends on the one member added here.
nlohmann::json manifest_with(const char* key, nlohmann::json value) {
    nlohmann::json manifest = {{"version", "0.7.0"}};
    manifest[key] = std::move(value);
    return manifest;
}

TEST(ReadRelease, ReadsVersionNotesAndDate) {
    // The unknown member "other" must not get in the way of reading.
    const auto release = read_release(
        {{"version", "0.7.0"}, {"notes", "Исправления."}, {"pub_date", "2026-01-01T00:00:00Z"}, {"other", 1}});
    ASSERT_TRUE(release);
    EXPECT_EQ(to_string(release->version), "0.7.0");
    EXPECT_EQ(release->notes, "Исправления.");
    EXPECT_EQ(release->pub_date, "2026-01-01T00:00:00Z");

    // Pre-release and build parts survive reading. Missing notes and date leave the members empty
    // and do not refuse the manifest.
    const auto bare = read_release({{"version", "1.2.3-rc.1+b7"}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(to_string(bare->version), "1.2.3-rc.1+b7");
    EXPECT_FALSE(bare->notes);
    EXPECT_FALSE(bare->pub_date);
}

TEST(ReadRelease, IgnoresLeadingLettersV) {
    // More than one leading "v" is dropped, not just the first.
    for (const char* text : {"v0.7.0", "vv0.7.0"}) {
        SCOPED_TRACE(text);
        const auto release = read_release({{"version", text}});
        ASSERT_TRUE(release);
        EXPECT_EQ(to_string(release->version), "0.7.0");
    }
}

TEST(ReadRelease, RefusesMissingOrUnreadableMembers) {
    struct Case {
        const char* what;
        nlohmann::json manifest;
    };
    // Only small letters "v" are dropped, so "V0.7.0" is not a version, and "v" leaves an empty
    // text. "0.7" lacks its third number. Notes may be missing, but when present they must be
    // text, so null is refused.
    const Case cases[] = {
        {"not an object", nlohmann::json::array({"0.7.0"})},
        {"no version", {{"notes", "x"}}},
        {"version as a number", {{"version", 7}}},
        {"version not semantic", {{"version", "0.7"}}},
        {"capital V", {{"version", "V0.7.0"}}},
        {"v only", {{"version", "v"}}},
        {"notes as a number", manifest_with("notes", 1)},
        {"notes null", manifest_with("notes", nullptr)},
        {"date as a number", manifest_with("pub_date", 20260101)},
        {"date unreadable", manifest_with("pub_date", "yesterday")},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_FALSE(read_release(test_case.manifest));
    }
}

TEST(ReadRelease, AcceptsOnlyRfc3339DateTimes) {
    struct Case {
        const char* date;
        bool readable;
    };
    // The rows go through the limits of each field. February 29 exists in 2024 and 2000 but not in
    // 2026 or 2100. Second 60 is accepted, 61 is not. The offset may be "-00:00", but it needs its
    // colon and an hour below 24. A fraction needs a digit, and nothing may follow the "Z", not
    // even a space.
    const Case cases[] = {
        {"2026-01-01T00:00:00Z", true},
        {"2026-01-01t00:00:00z", true},
        {"2026-12-31T23:59:59.123456+03:00", true},
        {"2026-06-30T23:59:60-00:00", true},
        {"2024-02-29T12:00:00Z", true},
        {"2026-02-29T12:00:00Z", false},
        {"2100-02-29T12:00:00Z", false},
        {"2000-02-29T12:00:00Z", true},
        {"2026-04-31T12:00:00Z", false},
        {"2026-13-01T12:00:00Z", false},
        {"2026-00-10T12:00:00Z", false},
        {"2026-01-01T24:00:00Z", false},
        {"2026-01-01T12:60:00Z", false},
        {"2026-01-01T12:00:61Z", false},
        {"2026-01-01 12:00:00Z", false},
        {"2026-01-01T12:00:00", false},
        {"2026-01-01", false},
        {"2026-01-01T12:00Z", false},
        {"2026-01-01T12:00:00.Z", false},
        {"2026-01-01T12:00:00+0300", false},
        {"2026-01-01T12:00:00+24:00", false},
        {"2026-01-01T12:00:00Z ", false},
        {"26-01-01T12:00:00Z", false},
        {"", false},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.date);
        // The version is valid in every row, so the date alone decides.
        EXPECT_EQ(read_release(manifest_with("pub_date", test_case.date)).has_value(), test_case.readable);
    }
}

TEST(ReadReleaseDownload, TakesTheEntryOfExactlyTheTargetsName) {
    // Carries a complete top-level download beside `platforms`, so that a wrong fallback to it
    // would show in the checks below.
    const nlohmann::json manifest = {
        {"version", "0.7.0"},
        {"url", "https://top.example/x"},
        {"signature", "top"},
        {"platforms",
         {{"windows-x86_64", {{"url", "https://downloads.example/w"}, {"signature", "sw"}}},
          {"darwin-aarch64", {{"url", "https://downloads.example/d"}, {"signature", "sd"}}}}}};
    const auto windows = read_release_download(manifest, "windows-x86_64");
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->url, "https://downloads.example/w");
    EXPECT_EQ(windows->signature, "sw");
    // Neither another letter case nor the beginning of a name matches an entry.
    EXPECT_FALSE(read_release_download(manifest, "Windows-x86_64"));
    EXPECT_FALSE(read_release_download(manifest, "windows"));
}

TEST(ReadReleaseDownload, UsesTheTopLevelOnlyWithoutPlatforms) {
    // Without `platforms` the target's name plays no part; the top-level download is taken for any
    // target.
    const auto top = read_release_download(
        {{"version", "0.7.0"}, {"url", "https://downloads.example/t"}, {"signature", "st"}}, "windows-x86_64");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->url, "https://downloads.example/t");
    EXPECT_EQ(top->signature, "st");

    struct Case {
        const char* what;
        nlohmann::json manifest;
    };
    // Two rows have a complete top level beside an empty or null `platforms`. Both must give none,
    // because the member is present. In the other rows a text is missing or a value has the wrong
    // type, at the top level or in the target's entry.
    const Case cases[] = {
        {"top level without signature", {{"version", "0.7.0"}, {"url", "https://downloads.example/t"}}},
        {"top level without url", {{"version", "0.7.0"}, {"signature", "st"}}},
        {"top level url as a number", {{"version", "0.7.0"}, {"url", 1}, {"signature", "st"}}},
        {"empty platforms beside a top level",
         {{"version", "0.7.0"}, {"url", "https://x"}, {"signature", "s"}, {"platforms", nlohmann::json::object()}}},
        {"platforms not an object", {{"version", "0.7.0"}, {"platforms", nlohmann::json::array()}}},
        {"platforms null", {{"version", "0.7.0"}, {"url", "https://x"}, {"signature", "s"}, {"platforms", nullptr}}},
        {"entry not an object", {{"version", "0.7.0"}, {"platforms", {{"windows-x86_64", "https://x"}}}}},
        {"entry without signature", {{"version", "0.7.0"}, {"platforms", {{"windows-x86_64", {{"url", "https://x"}}}}}}},
        {"entry without url", {{"version", "0.7.0"}, {"platforms", {{"windows-x86_64", {{"signature", "s"}}}}}}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        EXPECT_FALSE(read_release_download(test_case.manifest, "windows-x86_64"));
    }
}

}  // namespace
}  // namespace morv
