/*
 * Draws the tray picture in memory, puts it together with the menu into the settings, and has the
 * shell build the tray from them. The picture is computed pixel by pixel, so no image file is
 * needed. Creation is logged only once the build has succeeded.
 */
#include "desktop/tray.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "desktop/runtime_log.h"

namespace morv {
namespace {

constexpr std::array<std::uint8_t, 4> kStrokeColour = {0x4C, 0x84, 0xEF, 0xFF};
constexpr int kFirstStrokeRow = 4;
constexpr int kLastStrokeRow = 17;

// Whether the pixel lies on one of the two strokes: each is three pixels wide and
// moves one column inwards every two rows.
bool on_stroke(int x, int y) {
    if (y < kFirstStrokeRow || y > kLastStrokeRow) return false;
    // Integer division keeps two rows on each inset. Row 4 has centres 4 and 17, covering columns
    // 3–5 and 16–18; row 17 has inset 6 and centres 10 and 11, so the strokes overlap.
    const int inset = (y - kFirstStrokeRow) / 2;
    const int left_centre = 4 + inset;
    const int right_centre = 17 - inset;
    return std::abs(x - left_centre) <= 1 || std::abs(x - right_centre) <= 1;
}

MenuItem tray_item(std::string id, std::string label) {
    return MenuItem{.id = std::move(id), .label = std::move(label), .accelerator = {}, .enabled = true};
}

TrayMenu tray_menu() {
    return TrayMenu{{
        tray_item("open-morv", "Открыть MORV"),
        tray_item("show-control", "Вход и уведомления"),
        tray_item("hide-morv", "Скрыть окна"),
        MenuSeparator{},
        tray_item("sign-out", "Выйти из аккаунта"),
        MenuSeparator{},
        tray_item("quit-morv", "Завершить MORV"),
    }};
}

}  // namespace

RgbaImage tray_picture() {
    RgbaImage image{.width = kTrayPictureSize, .height = kTrayPictureSize, .pixels = {}};
    // Zero in all four bytes is transparent, so only stroke pixels need painting.
    image.pixels.assign(static_cast<std::size_t>(kTrayPictureSize * kTrayPictureSize) * 4, 0);
    for (int y = 0; y < kTrayPictureSize; ++y) {
        for (int x = 0; x < kTrayPictureSize; ++x) {
            if (!on_stroke(x, y)) continue;
            // Rows follow one another, four bytes a pixel: (3, 4) starts at (4 × 22 + 3) × 4 =
            // 364.
            const auto offset = static_cast<std::size_t>(y * kTrayPictureSize + x) * 4;
            std::copy(kStrokeColour.begin(), kStrokeColour.end(), image.pixels.begin() + offset);
        }
    }
    return image;
}

TraySettings tray_settings() {
    return TraySettings{
        .id = std::string(kTrayId),
        .icon = tray_picture(),
        .icon_as_template = false,
        .tooltip = std::string(kTrayTooltip),
        .menu = tray_menu(),
        .menu_on_left_click = true,
    };
}

Status create_tray(App& app) {
    if (Status built = app.build_tray(tray_settings()); !built) return built;
    // The line records whether the tray exists, so it has to follow the build.
    write_runtime_log(app, "tray_created");
    return success();
}

}  // namespace morv
