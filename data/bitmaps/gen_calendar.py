#!/usr/bin/env python3
"""Draws the date-range calendar's bitmap resource (146) as a 24-bit .bmp: gen_calendar.py OUT.bmp.

232 x 53 pixels. Rows 0-26: the header band, on which the calendar writes the weekday names in
the interface's language, Sunday first, one 33-pixel column each (the first 34 wide). Rows 27-52:
six cell backgrounds, 33 pixels apart, at x = 0 normal day, 33 day in the range, 66 Sunday, 99 Saturday, 132 day of another month, 165 today;
each begins with a one-pixel grid line, which the grid's next cell uses as its right edge."""
import struct
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from gen_bitmaps import write_bmp  # noqa: E402

WIDTH, HEIGHT = 232, 53
HEADER = 27
CELL = 33
GRID = (160, 160, 160)
HEADER_FACE = (236, 233, 216)
CELLS = [
    (255, 255, 255),  # normal day
    (255, 204, 102),  # in the range
    (255, 232, 232),  # Sunday
    (232, 240, 255),  # Saturday
    (224, 224, 224),  # another month
    (204, 255, 204),  # today
]


def calendar():
    pixels = [[HEADER_FACE] * WIDTH for _ in range(HEIGHT)]
    for x in range(WIDTH):
        pixels[HEADER - 1][x] = GRID
    for style, colour in enumerate(CELLS):
        for y in range(HEADER, HEIGHT):
            for x in range(CELL * style, min(CELL * (style + 1), WIDTH)):
                pixels[y][x] = GRID if x == CELL * style or y == HEIGHT - 1 else colour
    # The grid line closing the last style's cell.
    for y in range(HEADER, HEIGHT):
        pixels[y][CELL * len(CELLS)] = GRID
    return WIDTH, HEIGHT, pixels


if __name__ == "__main__":
    write_bmp(sys.argv[1], *calendar())
