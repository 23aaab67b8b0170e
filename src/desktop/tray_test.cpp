/*
 * Checks the computed tray picture, the settings built around it and the creation of the tray on a
 * fake app. The picture is tested as a whole, by size, symmetry and pixel count, and then at
 * single points along the stroke edges. The creation cases also read the runtime log, since a line
 * may appear only after a successful build.
 */
#include "desktop/tray.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "desktop/desktop_test_support.h"

namespace morv {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

Pixel pixel_at(const RgbaImage& image, int x, int y) {
    // The offset counts whole rows first, four bytes to a pixel, as in the drawing code.
    const auto offset = static_cast<std::size_t>(y * image.width + x) * 4;
    return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2], image.pixels[offset + 3]};
}

constexpr Pixel kBlue = {0x4C, 0x84, 0xEF, 0xFF};
constexpr Pixel kClear = {0, 0, 0, 0};

TEST(TrayPicture, IsABlueVOfEightyOpaquePixels) {
    const RgbaImage image = tray_picture();
    ASSERT_EQ(image.width, 22);
    ASSERT_EQ(image.height, 22);
    // 22 × 22 pixels of four bytes each. An ASSERT, because the loops below index the bytes
    // without a check.
    ASSERT_EQ(image.pixels.size(), 1936u);

    int opaque = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            const Pixel pixel = pixel_at(image, x, y);
            ASSERT_TRUE(pixel == kBlue || pixel == kClear) << "(" << x << ", " << y << ")";
            if (pixel == kBlue) ++opaque;
            // Column x mirrors to 21 - x, for example 3 to 18.
            EXPECT_EQ(pixel, pixel_at(image, 21 - x, y)) << "asymmetric at (" << x << ", " << y << ")";
            if (y < 4 || y > 17) {
                EXPECT_EQ(pixel, kClear) << "(" << x << ", " << y << ")";
            }
        }
    }
    // Rows 4 to 15 hold two separate strokes of three pixels, 12 × 6 = 72. In rows 16 and 17 the
    // strokes share two columns and cover four pixels each, which adds 8.
    EXPECT_EQ(opaque, 80);
}

TEST(TrayPicture, StrokesStartAtTheOuterColumnsAndMeetAtTheBottom) {
    struct Case {
        int x;
        int y;
        Pixel expected;
    };
    // Row 4 shows both outer edges, row 14 the strokes side by side in columns 8 to 13, and row 17
    // the overlap in columns 9 to 12.
    const std::vector<Case> cases = {
        {3, 4, kBlue},   {2, 4, kClear},  {5, 4, kBlue},   {6, 4, kClear},  {16, 4, kBlue},
        {18, 4, kBlue},  {19, 4, kClear}, {8, 14, kBlue},  {13, 14, kBlue}, {7, 14, kClear},
        {14, 14, kClear}, {9, 17, kBlue}, {10, 17, kBlue}, {11, 17, kBlue}, {12, 17, kBlue},
        {8, 17, kClear}, {13, 17, kClear},
    };
    const RgbaImage image = tray_picture();
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_at(image, c.x, c.y), c.expected) << "(" << c.x << ", " << c.y << ")";
    }
}

struct ExpectedEntry {
    std::string id;  // empty for a separator
    std::string label;
};

TEST(TraySettings, IdentifierTooltipFlagsAndSevenEntryMenu) {
    const TraySettings settings = tray_settings();
    EXPECT_EQ(settings.id, "morv-tray");
    EXPECT_EQ(settings.tooltip, "MORV · Desktop QA");
    EXPECT_FALSE(settings.icon_as_template);
    EXPECT_TRUE(settings.menu_on_left_click);
    EXPECT_EQ(settings.icon.pixels, tray_picture().pixels);

    const std::vector<ExpectedEntry> expected = {
        {"open-morv", "Открыть MORV"},   {"show-control", "Вход и уведомления"}, {"hide-morv", "Скрыть окна"},
        {"", ""},                        {"sign-out", "Выйти из аккаунта"},      {"", ""},
        {"quit-morv", "Завершить MORV"},
    };
    // Has to stop the test on a mismatch, since the loop uses the expected length to index the
    // real entries.
    ASSERT_EQ(settings.menu.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("position " + std::to_string(i + 1));
        const MenuEntry& entry = settings.menu.entries[i];
        if (expected[i].id.empty()) {
            EXPECT_TRUE(std::holds_alternative<MenuSeparator>(entry));
            continue;
        }
        const auto* item = std::get_if<MenuItem>(&entry);
        // Ends the test before the pointer is used if a separator stands where an item should be.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->id, expected[i].id);
        EXPECT_EQ(item->label, expected[i].label);
        EXPECT_TRUE(item->enabled);
        EXPECT_TRUE(item->accelerator.empty());
    }
}

class CreateTrayTest : public testing::DesktopAppTest {};

TEST_F(CreateTrayTest, BuildsTheTrayThenWritesTrayCreated) {
    ASSERT_TRUE(create_tray(app));
    const auto trays = app.trays();
    ASSERT_EQ(trays.size(), 1u);
    EXPECT_EQ(trays[0].id, "morv-tray");
    EXPECT_EQ(trays[0].tooltip, "MORV · Desktop QA");
    EXPECT_EQ(trays[0].icon.pixels, tray_picture().pixels);
    EXPECT_EQ(trays[0].menu.entries.size(), 7u);
    // "tray":true shows that the line was written after the build and not before it.
    EXPECT_EQ(log_lines(), std::vector<std::string>{R"({"event":"tray_created","pid":)" + testing::pid_text() +
                                                    R"(,"tray":true,"windows":[]})"});
}

TEST_F(CreateTrayTest, ShellErrorIsReturnedUnchangedAndNothingIsLogged) {
    app.fail("build_tray", "Трей недоступен в этом сеансе.");
    Status created = create_tray(app);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.message(), "Трей недоступен в этом сеансе.");
    EXPECT_FALSE(app.has_tray("morv-tray"));
    // The log file is created by its first line, so its absence means that no event was written.
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

}  // namespace
}  // namespace morv
