#!/usr/bin/env python3
"""Draws the about box's picture (resource 151) as a 24-bit .bmp file: gen_about.py OUTFILE.

A 196 x 304 picture: a blue gradient sky over a grey floor, a stack of three film sheets with
a lung-like outline on the front one, and a magnifier over them, the study search in a glance."""
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from gen_bitmaps import write_bmp  # noqa: E402

WIDTH, HEIGHT = 196, 304


def picture():
    pixels = []
    for y in range(HEIGHT):
        t = y / HEIGHT
        row = []
        for x in range(WIDTH):
            if y < 228:
                row.append((int(40 + 60 * t), int(90 + 80 * t), int(170 + 60 * t)))
            else:
                row.append((226, 226, 226))
        pixels.append(row)

    def fill(left, top, right, bottom, colour):
        for y in range(max(0, top), min(HEIGHT, bottom)):
            for x in range(max(0, left), min(WIDTH, right)):
                pixels[y][x] = colour

    # Three film sheets, back to front.
    for step, shade in enumerate((70, 45, 20)):
        left, top = 40 + step * 14, 50 + step * 14
        fill(left - 2, top - 2, left + 92, top + 122, (230, 230, 230))
        fill(left, top, left + 90, top + 120, (shade, shade, shade))
    # Two lung outlines on the front sheet.
    cx, cy = 68 + 45, 78 + 60
    for y in range(cy - 45, cy + 45):
        for x in range(cx - 40, cx + 40):
            for side in (-1, 1):
                dx = (x - (cx + side * 18)) / 16
                dy = (y - cy) / 40
                d = dx * dx + dy * dy
                if 0.75 < d < 1.0:
                    pixels[y][x] = (200, 200, 200)
    # A magnifier: a ring and a handle.
    mx, my, radius = 120, 150, 30
    for y in range(my - radius - 4, my + radius + 4):
        for x in range(mx - radius - 4, mx + radius + 4):
            d = math.hypot(x - mx, y - my)
            if radius - 4 <= d <= radius + 2:
                pixels[y][x] = (250, 200, 60)
    for i in range(40):
        for w in range(-3, 4):
            x, y = mx + 22 + i + w, my + 22 + i - w
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                pixels[y][x] = (120, 70, 20)
    # A band under the picture's floor line.
    fill(0, 226, WIDTH, 228, (120, 120, 120))
    return WIDTH, HEIGHT, pixels


if __name__ == "__main__":
    write_bmp(sys.argv[1], *picture())
