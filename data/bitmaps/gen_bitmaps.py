#!/usr/bin/env python3
"""Draws the controls' bitmap resources as 24-bit .bmp files: gen_bitmaps.py OUTDIR.

SortMarks.bmp (resource 147): ten 12 x 7 sort marks on light grey (192,192,192), the mask
colour: five down-pointing triangles for descending keys 1 to 5 (the first plain, the others
with the digits 2 to 5), then five up-pointing ones for ascending keys 1 to 5.

CheckMark.bmp (resource 138): a 20 x 20 check mark in black on the same light grey."""
import struct
import sys

GREY = (192, 192, 192)
MARK = (64, 64, 64)
DIGIT = (0, 0, 128)

# 3 x 5 digits, rows top to bottom.
DIGITS = {
    2: ["###", "..#", "###", "#..", "###"],
    3: ["###", "..#", "###", "..#", "###"],
    4: ["#.#", "#.#", "###", "..#", "..#"],
    5: ["###", "#..", "###", "..#", "###"],
}


def write_bmp(path, width, height, pixels):
    row_bytes = (width * 3 + 3) & ~3
    image = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixels[y][x]
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        image += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + image)


def sort_marks():
    width, height = 12 * 10, 7
    pixels = [[GREY] * width for _ in range(height)]
    for index in range(10):
        left = index * 12
        ascending = index >= 5
        priority = index % 5 + 1
        # A triangle 7 wide and 4 high, rows 1 to 4.
        for step in range(4):
            y = (4 - step) if ascending else (1 + step)
            for x in range(step, 7 - step):
                pixels[y][left + x] = MARK
        if priority > 1:
            for dy, line in enumerate(DIGITS[priority]):
                for dx, c in enumerate(line):
                    if c == "#":
                        pixels[1 + dy][left + 8 + dx] = DIGIT
    return width, height, pixels


def check_mark():
    side = 20
    pixels = [[GREY] * side for _ in range(side)]
    # A stroke 3 pixels thick: down from (4, 9) to (8, 13), then up to (15, 6).
    points = [(4 + i, 9 + i) for i in range(5)] + [(8 + i, 13 - i) for i in range(8)]
    for x, y in points:
        for dy in range(3):
            pixels[y + dy - 1][x] = (0, 0, 0)
    return side, side, pixels


if __name__ == "__main__":
    out = sys.argv[1]
    write_bmp(out + "/SortMarks.bmp", *sort_marks())
    write_bmp(out + "/CheckMark.bmp", *check_mark())
