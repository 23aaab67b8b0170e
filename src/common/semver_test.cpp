/*
 * Checks the version parser, its printed form and its ordering against tables of text. Each valid
 * entry must survive parsing and printing unchanged, each invalid one must give nullopt, and an
 * ascending list is compared pairwise. The ordering tests build their values through a small
 * helper that parses a literal and reports a bad one.
 */
#include "common/semver.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

// The grammar's examples of valid and invalid versions.
constexpr std::string_view kValid[] = {
    "0.0.4",
    "1.2.3",
    "10.20.30",
    "1.1.2-prerelease+meta",
    "1.1.2+meta",
    "1.1.2+meta-valid",
    "1.0.0-alpha",
    "1.0.0-beta",
    "1.0.0-alpha.beta",
    "1.0.0-alpha.beta.1",
    "1.0.0-alpha.1",
    "1.0.0-alpha0.valid",
    "1.0.0-alpha.0valid",
    "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
    "1.0.0-rc.1+build.1",
    "2.0.0-rc.1+build.123",
    "1.2.3-beta",
    "10.2.3-DEV-SNAPSHOT",
    "1.2.3-SNAPSHOT-123",
    "1.0.0",
    "2.0.0",
    "1.1.7",
    "2.0.0+build.1848",
    "2.0.1-alpha.1227",
    "1.0.0-alpha+beta",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
    "1.2.3----R-S.12.9.1--.12+meta",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12",
    "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
    "1.0.0-0A.is.legal",
    "1.0.0+001",
    "1.0.0-99999999999999999999999",
    "18446744073709551615.0.0",
};

// Entries fail at different steps: "1.2.3-0123" on a leading zero, "9.8.7+meta+meta" because the
// second plus stays inside an identifier, and "1.2.-3" because cutting at the hyphen leaves an
// empty patch.
constexpr std::string_view kInvalid[] = {
    "1",
    "1.2",
    "1.2.3-0123",
    "1.2.3-0123.0123",
    "1.1.2+.123",
    "+invalid",
    "-invalid",
    "-invalid+invalid",
    "-invalid.01",
    "alpha",
    "alpha.beta",
    "alpha.beta.1",
    "alpha.1",
    "alpha+beta",
    "alpha_beta",
    "alpha.",
    "alpha..",
    "beta",
    "1.0.0-alpha_beta",
    "-alpha.",
    "1.0.0-alpha..",
    "1.0.0-alpha..1",
    "1.0.0-alpha...1",
    "01.1.1",
    "1.01.1",
    "1.1.01",
    "1.2.3.DEV",
    "1.2-SNAPSHOT",
    "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
    "1.2-RC-SNAPSHOT",
    "-1.0.3-gamma+b7718",
    "+justmeta",
    "9.8.7+meta+meta",
    "9.8.7-whatever+meta+meta",
    "99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1--------------------------------..12",
    // Beyond the grammar's own list.
    "",
    "v1.2.3",
    "V1.2.3",
    "1.2.3-",
    "1.2.3+",
    "1.2.3-a+",
    " 1.2.3",
    "1.2.3 ",
    "1.2.3\n",
    "1..3",
    "1.2.",
    ".2.3",
    "1.2.3.",
    "1.2.3-\xC3\xA9",
    "1.2.-3",
    "1.2.+3",
    "18446744073709551616.0.0",
};

TEST(SemVer, ParsesExactlyTheGrammar) {
    for (auto text : kValid) {
        const auto version = parse_semver(text);
        // ASSERT stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(version) << text;
        // An exact round trip holds because core numbers have no leading zeros to lose and
        // identifiers are kept as text, so "1.0.0+001" keeps its zeros.
        EXPECT_EQ(to_string(*version), text);
    }
    for (auto text : kInvalid) EXPECT_FALSE(parse_semver(text)) << text;
}

TEST(SemVer, SplitsIntoItsParts) {
    const auto version = parse_semver("1.20.300-rc.1+build.007");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 20u);
    EXPECT_EQ(version->patch, 300u);
    EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1"}));
    // Leading zeros are allowed in build metadata and survive, as "007" is not converted to a
    // number.
    EXPECT_EQ(version->build, (std::vector<std::string>{"build", "007"}));
}

SemVer v(std::string_view text) {
    auto version = parse_semver(text);
    // An ASSERT macro needs a function returning void, so the failure is only recorded and 0.0.0
    // lets the test go on.
    EXPECT_TRUE(version) << text;
    return version.value_or(SemVer{});
}

TEST(SemVer, PrecedenceFollowsTheRules) {
    // Each one ranks below the next.
    constexpr std::string_view ascending[] = {
        "0.9.99",        "1.0.0-0",        "1.0.0-9",           "1.0.0-10",           "1.0.0-99999999999999999999",
        "1.0.0-A",       "1.0.0-alpha",    "1.0.0-alpha.1",     "1.0.0-alpha.beta",   "1.0.0-beta",
        "1.0.0-beta.2",  "1.0.0-beta.11",  "1.0.0-rc.1",        "1.0.0",              "1.0.1",
        "1.9.0",         "1.10.0",         "2.0.0",             "2.1.0",              "2.1.1",
    };
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            // Comparing the indexes gives the expected result: less, equal on the diagonal, or
            // greater. Running every pair in both orders also catches an ordering that is not
            // antisymmetric or not transitive, which checking neighbours could miss.
            EXPECT_EQ(compare_precedence(v(ascending[i]), v(ascending[j])), i <=> j)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(SemVer, BuildMetadataIsIgnoredByPrecedenceOnly) {
    EXPECT_EQ(compare_precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(v("1.0.0-rc.1+a"), v("1.0.0-rc.1")), std::strong_ordering::equal);
    // Equality is stricter than precedence: these two rank equal yet differ, so an equal ranking
    // must not be read as the same version.
    EXPECT_FALSE(v("1.0.0+a") == v("1.0.0+b"));
    EXPECT_TRUE(v("1.0.0+a") == v("1.0.0+a"));
}

}  // namespace
}  // namespace morv
