#!/usr/bin/env python3
"""Draws the icons of the client's own file types as 48 x 48 PNG files with a transparent
background: gen_file_icons.py OUTDIR.

The registry names each type's icon as "<program>,<index>" (the program's icon groups, counted
from 0); these are the pictures of the indexes the associations use. Each is a white sheet with
a folded corner, a coloured band and a glyph:

FileIcon1.png  presentation state: a dark image with a round outline and a yellow arrow on it;
FileIcon3.png  study list: rows of a list, the first one marked;
FileIcon4.png  stack state: three stacked images;
FileIcon5.png  anonymised presentation state: the presentation state with a masked badge;
FileIcon6.png  anonymised stack state: the stack state with a masked badge."""
import math
import os
import struct
import sys
import zlib

SIZE = 48
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
GREY = (138, 143, 150, 255)
FOLD = (228, 230, 234, 255)
DARK = (32, 36, 40, 255)
LIGHT = (200, 204, 210, 255)
YELLOW = (255, 210, 74, 255)
BLUE = (43, 95, 180, 255)
GREEN = (47, 143, 78, 255)
ORANGE = (200, 106, 26, 255)


def write_png(path, pixels):
    """Writes rows of RGBA tuples as an 8-bit RGBA PNG."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def fill(pixels, left, top, right, bottom, colour):
    for y in range(max(0, top), min(SIZE, bottom)):
        for x in range(max(0, left), min(SIZE, right)):
            pixels[y][x] = colour


def sheet(band):
    """A white sheet outlined in grey, its top right corner folded over, a band at its foot."""
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]
    left, top, right, bottom, corner = 8, 2, 40, 46, 10
    for y in range(top, bottom):
        # Above the fold's diagonal the sheet is cut away.
        edge = right if y >= top + corner else right - corner + (y - top)
        fill(pixels, left, y, edge, y + 1, WHITE)
        pixels[y][left] = GREY
        pixels[y][edge - 1] = GREY
    fill(pixels, left, top, right - corner, top + 1, GREY)
    fill(pixels, left, bottom - 1, right, bottom, GREY)
    for i in range(corner):
        fill(pixels, right - corner, top + i, right - corner + i + 1, top + i + 1, FOLD)
        pixels[top + i][right - corner] = GREY
    fill(pixels, right - corner, top + corner - 1, right, top + corner, GREY)
    fill(pixels, left + 1, bottom - 8, right - 1, bottom - 1, band)
    return pixels


def image(pixels, left, top, size):
    """A dark image square with a round light outline, as an X-ray of a head."""
    fill(pixels, left, top, left + size, top + size, DARK)
    cx, cy = left + (size - 1) / 2.0, top + (size - 1) / 2.0
    rx, ry = size / 3.2, size / 2.6
    for y in range(top, top + size):
        for x in range(left, left + size):
            d = math.hypot((x - cx) / rx, (y - cy) / ry)
            if 0.82 <= d <= 1.0:
                pixels[y][x] = LIGHT


def arrow(pixels):
    for i in range(10):
        fill(pixels, 16 + i, 30 - i, 18 + i, 32 - i, YELLOW)
    fill(pixels, 21, 20, 28, 22, YELLOW)
    fill(pixels, 26, 20, 28, 27, YELLOW)


def presentation(band):
    pixels = sheet(band)
    image(pixels, 13, 12, 20)
    arrow(pixels)
    return pixels


def study_list(band):
    pixels = sheet(band)
    fill(pixels, 12, 12, 36, 16, band)
    for top in (19, 24, 29):
        fill(pixels, 12, top, 36, top + 3, LIGHT)
    return pixels


def stack(band):
    pixels = sheet(band)
    for i in range(3):
        image(pixels, 11 + 4 * i, 9 + 4 * i, 16)
    return pixels


def masked(pixels):
    """A round badge with a black bar across it: the patient's name is hidden."""
    for y in range(26, 44):
        for x in range(28, 46):
            d = math.hypot(x - 36.5, y - 34.5)
            if d <= 8.5:
                pixels[y][x] = ORANGE if d > 7.0 else WHITE
    fill(pixels, 31, 33, 43, 37, DARK)
    return pixels


ICONS = {
    "FileIcon1": lambda: presentation(BLUE),
    "FileIcon3": lambda: study_list(GREEN),
    "FileIcon4": lambda: stack(BLUE),
    "FileIcon5": lambda: masked(presentation(ORANGE)),
    "FileIcon6": lambda: masked(stack(ORANGE)),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS.items():
        write_png(os.path.join(out, name + ".png"), draw())


if __name__ == "__main__":
    main()
