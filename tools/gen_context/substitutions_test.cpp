#include "substitutions.h"

#include <gtest/gtest.h>

namespace morv::gen {
namespace {

Substitutions origin_and_host() {
    Substitutions settings;
    settings.set("ORIGIN", "https://downloads.example");
    settings.set("HOST_NAME", "downloads.example");
    return settings;
}

TEST(Substitutions, ReplacesEveryKnownPlaceholderAndLeavesOtherAtSignsAlone) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"@ORIGIN@/updates/latest.json", "https://downloads.example/updates/latest.json"},
        {"на @HOST_NAME@.", "на downloads.example."},
        {"@HOST_NAME@@HOST_NAME@", "downloads.exampledownloads.example"},
        {"qa@morv.example", "qa@morv.example"},
        {"@lower@ and @ lone @", "@lower@ and @ lone @"},
        {"@@ORIGIN@", "@https://downloads.example"},
        {"trailing @ORIGIN", "trailing @ORIGIN"},
        {"", ""},
    };
    const auto settings = origin_and_host();
    for (const auto& c : cases) {
        auto result = settings.apply(c.text);
        ASSERT_TRUE(result.ok()) << c.text;
        EXPECT_EQ(*result, c.expected) << c.text;
    }
}

TEST(Substitutions, PlaceholderWithoutValueFails) {
    auto result = origin_and_host().apply("see @DOWNLOADS_HOST@.");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.message().find("@DOWNLOADS_HOST@"), std::string::npos);
}

}  // namespace
}  // namespace morv::gen
