#!/usr/bin/env python3
"""Draws the program's icon and writes every file made from it.

The icon is the blue V of the tray picture on a dark rounded square. The files
are committed; run this script again only when the picture changes:

    packaging/icons/make_icons.py

It writes the hicolor PNGs of the desktop entry (packaging/icons/hicolor), the
window icon and the configured icons of the application context (app/icons: a
32 px PNG, an .ico with six 32-bit images and an .icns). The output is the same
on every run.
"""

import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
APP_ID = "com.morv.desktop"
HICOLOR_SIZES = (16, 24, 32, 48, 64, 256)
ICO_SIZES = (16, 24, 32, 48, 64, 256)
ICNS_TYPES = ((b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256))
WINDOW_ICON_SIZE = 32

BACKGROUND = (0x18, 0x21, 0x31)
BLUE = (0x4C, 0x84, 0xEF)
SAMPLES = 4  # per axis, for the edges' coverage

# In units of the icon's side: the rounded square and the V's two strokes. Like
# the tray's V, each stroke is a run of constant width in every row, whose middle
# moves inwards towards the bottom.
CORNER = 0.22
V_TOP, V_BOTTOM = 0.24, 0.78
STROKE_HALF = 0.085
LEFT_TOP, LEFT_BOTTOM = 0.26, 0.455
RIGHT_TOP, RIGHT_BOTTOM = 1.0 - LEFT_TOP, 1.0 - LEFT_BOTTOM


def in_rounded_square(x, y):
    cx = min(max(x, CORNER), 1.0 - CORNER)
    cy = min(max(y, CORNER), 1.0 - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER**2


def in_v(x, y):
    if not V_TOP <= y <= V_BOTTOM:
        return False
    t = (y - V_TOP) / (V_BOTTOM - V_TOP)
    left = LEFT_TOP + (LEFT_BOTTOM - LEFT_TOP) * t
    right = RIGHT_TOP + (RIGHT_BOTTOM - RIGHT_TOP) * t
    return abs(x - left) <= STROKE_HALF or abs(x - right) <= STROKE_HALF


def draw(size):
    """RGBA rows from the top, straight (not premultiplied) alpha."""
    pixels = bytearray()
    step = 1.0 / (size * SAMPLES)
    for row in range(size):
        for column in range(size):
            square = blue = 0
            for sy in range(SAMPLES):
                y = (row * SAMPLES + sy + 0.5) * step
                for sx in range(SAMPLES):
                    x = (column * SAMPLES + sx + 0.5) * step
                    if in_rounded_square(x, y):
                        square += 1
                        blue += in_v(x, y)
            total = SAMPLES * SAMPLES
            if square == 0:
                pixels += bytes(4)
                continue
            mix = blue / square
            rgb = [round(b * (1 - mix) + v * mix) for b, v in zip(BACKGROUND, BLUE)]
            pixels += bytes(rgb + [round(255 * square / total)])
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    stride = size * 4
    raw = b"".join(b"\0" + rgba[y * stride : (y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_bitmap(size, rgba):
    """A 32-bit DIB: BGRA rows from the bottom, then the 1-bit transparency mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):
        row = rgba[y * size * 4 : (y + 1) * size * 4]
        rows.append(b"".join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3])) for i in range(0, len(row), 4)))
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_stride)
        for x in range(size):
            if rgba[(y * size + x) * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + b"".join(rows) + bytes(mask)


def ico(images):
    """The 256 px image as PNG, the others as bitmaps."""
    data = [png(size, rgba) if size == 256 else ico_bitmap(size, rgba) for size, rgba in images]
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for (size, _), blob in zip(images, data):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(data)


def icns(pictures):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in pictures)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(path.relative_to(ROOT))


def main():
    sizes = sorted(set(HICOLOR_SIZES) | set(ICO_SIZES) | {size for _, size in ICNS_TYPES})
    drawn = {size: draw(size) for size in sizes}
    for size in HICOLOR_SIZES:
        write(ROOT / f"packaging/icons/hicolor/{size}x{size}/apps/{APP_ID}.png", png(size, drawn[size]))
    write(ROOT / "app/icons/icon.png", png(WINDOW_ICON_SIZE, drawn[WINDOW_ICON_SIZE]))
    write(ROOT / "app/icons/icon.ico", ico([(size, drawn[size]) for size in ICO_SIZES]))
    write(ROOT / "app/icons/icon.icns", icns([(kind, png(size, drawn[size])) for kind, size in ICNS_TYPES]))


if __name__ == "__main__":
    main()
