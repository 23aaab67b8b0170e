#include "shell/label_glob.h"

#include <string_view>

#include <gtest/gtest.h>

namespace morv {
namespace {

struct GlobCase {
    std::string_view pattern;
    std::string_view label;
    bool matches;
};

constexpr GlobCase kCases[] = {
    {"control", "control", true},
    {"control", "Control", false},
    {"control", "control2", false},
    {"control", "control ", false},
    {"control", "contro", false},
    {"control", "", false},
    {"", "", true},
    {"", "control", false},
    {"*", "", true},
    {"*", "cabinet", true},
    {"cab*", "cabinet", true},
    {"cab*", "cab", true},
    {"cab*", "xcabinet", false},
    {"*net", "cabinet", true},
    {"*net", "cabinets", false},
    {"c*t", "cabinet", true},
    {"c*n*t", "cabinet", true},
    {"c*n*z", "cabinet", false},
    {"*a*a*", "banana", true},
    {"**", "x", true},
    {"?", "a", true},
    {"?", "", false},
    {"?", "ab", false},
    {"contr?l", "control", true},
    {"contr?l", "contrl", false},
    {"[ck]abinet", "cabinet", true},
    {"[ck]abinet", "kabinet", true},
    {"[ck]abinet", "Cabinet", false},
    {"win[0-9]", "win7", true},
    {"win[0-9]", "winx", false},
    {"win[0-9]", "win10", false},
    {"win[!0-9]", "winx", true},
    {"win[!0-9]", "win7", false},
    {"win[^0-9]", "win7", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[a-]", "-", true},
    {"[a-]", "a", true},
    {"[a-]", "b", false},
    {"[abc", "[abc", true},
    {"[abc", "a", false},
    {"a[", "a[", true},
    {"*[0-9]", "window12", true},
    {"*[0-9]", "window", false},
};

TEST(LabelGlob, MatchesTheWholeLabelWithLetterCase) {
    for (const GlobCase& c : kCases) {
        EXPECT_EQ(label_glob_matches(c.pattern, c.label), c.matches)
            << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
    }
}

}  // namespace
}  // namespace morv
