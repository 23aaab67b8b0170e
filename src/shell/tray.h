// The tray icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/menu.h"

namespace morv {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel (R, G, B, A), rows from the top
};

struct TraySettings {
    std::string id;
    RgbaImage icon;
    bool icon_as_template = false;
    std::string tooltip;
    TrayMenu menu;
    bool menu_on_left_click = true;
};

}  // namespace morv
