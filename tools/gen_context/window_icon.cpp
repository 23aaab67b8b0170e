/*
 * Decodes a PNG file into 8-bit RGBA pixels through libpng's simplified API, turning libpng's
 * message into a failed Result.
 */
#include "window_icon.h"

#include <cstring>

#include <png.h>

namespace morv::gen {

Result<RgbaImage> read_png_rgba(const std::filesystem::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return fail(file.string() + ": " + image.message);
    }
    // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE depends
    // on it, so 16x16 needs 1024 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage rgba;
    rgba.width = static_cast<int>(image.width);
    rgba.height = static_cast<int>(image.height);
    rgba.pixels.resize(PNG_IMAGE_SIZE(image));
    // Frees what libpng holds, also when it fails.
    if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr)) {
        return fail(file.string() + ": " + image.message);
    }
    return rgba;
}

}  // namespace morv::gen
