// The program's window icon, decoded from its PNG file at build time.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "shell/tray.h"

namespace morv::gen {

Result<RgbaImage> read_png_rgba(const std::filesystem::path& file);

}  // namespace morv::gen
