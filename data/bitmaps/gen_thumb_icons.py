#!/usr/bin/env python3
"""Draws the pictures the series thumbnails show instead of images, as 24-bit .bmp files:
gen_thumb_icons.py OUTDIR.

NoImage.bmp (resource 212): 24 x 24, a red circle with a white cross on black.
RemoteStudy.bmp (resource 220): 64 x 64, a white sheet with a folded corner and a green arrow
pointing down into a tray (the images stay on the peer).
SopClass<resource>.bmp (213 to 222 but 220): 48 x 48 pictures of the SOP classes that are no
ordinary image: a sheet with a coloured band and a simple glyph per kind (waveform, state,
measurements, report, key objects, log, PDF, RT, other)."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_bitmaps import write_bmp  # noqa: E402

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
RED = (210, 30, 30)
GREEN = (20, 150, 60)
GREY = (120, 120, 120)
LIGHT = (236, 236, 236)


def canvas(width, height, colour=BLACK):
    return [[colour] * width for _ in range(height)]


def fill_rect(pixels, left, top, right, bottom, colour):
    for y in range(max(0, top), min(len(pixels), bottom)):
        for x in range(max(0, left), min(len(pixels[0]), right)):
            pixels[y][x] = colour


def no_image():
    size = 24
    pixels = canvas(size, size)
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            if math.hypot(x - centre, y - centre) <= 11.0:
                pixels[y][x] = RED
    for i in range(6, 18):
        for w in (-1, 0, 1):
            for (x, y) in ((i + w, i), (size - 1 - i + w, i)):
                if 0 <= x < size:
                    pixels[y][x] = WHITE
    return size, size, pixels


def sheet(pixels, left, top, right, bottom, fold):
    """A white sheet outlined in grey whose top right corner is folded over."""
    fill_rect(pixels, left, top, right, bottom, WHITE)
    for y in range(top, top + fold):
        for x in range(right - fold + (y - top), right):
            pixels[y][x] = BLACK
    for x in range(left, right - fold):
        pixels[top][x] = GREY
    for x in range(left, right):
        pixels[bottom - 1][x] = GREY
    for y in range(top, bottom):
        pixels[y][left] = GREY
    for y in range(top + fold, bottom):
        pixels[y][right - 1] = GREY
    for i in range(fold):
        pixels[top + i][right - fold + i] = GREY
        pixels[top + fold - 1][right - fold + i] = GREY
        pixels[top + i][right - fold] = GREY


def remote_study():
    size = 64
    pixels = canvas(size, size)
    sheet(pixels, 12, 4, 52, 60, 10)
    for row in range(14, 50, 6):
        fill_rect(pixels, 18, row, 44, row + 2, LIGHT)
    # The arrow: a shaft and a head pointing down to the tray line.
    fill_rect(pixels, 28, 16, 36, 36, GREEN)
    for step in range(12):
        fill_rect(pixels, 20 + step, 36 + step, 44 - step, 37 + step, GREEN)
    fill_rect(pixels, 18, 50, 46, 53, GREEN)
    return size, size, pixels


# Resource, band colour and glyph of each SOP class picture.
SOP_CLASS_PICTURES = [
    (213, (200, 40, 40), "wave"),      # waveforms
    (214, (60, 120, 200), "frame"),    # presentation states
    (215, (120, 80, 160), "lines"),    # procedure logs
    (216, (40, 150, 150), "bars"),     # measurements
    (217, (200, 30, 30), "pdf"),       # encapsulated PDF
    (218, (40, 110, 40), "lines"),     # structured reports
    (219, (110, 110, 110), "dots"),    # raw data and the rest
    (221, (220, 140, 20), "cross"),    # RT objects
    (222, (220, 180, 30), "key"),      # key object selections
]


def sop_class_picture(band, glyph):
    size = 48
    pixels = canvas(size, size)
    sheet(pixels, 8, 2, 40, 46, 8)
    fill_rect(pixels, 9, 36, 39, 45, band)
    if glyph == "wave":
        for x in range(12, 36):
            y = int(20 + 8 * math.sin((x - 12) / 3.0))
            fill_rect(pixels, x, y, x + 1, y + 2, band)
    elif glyph == "frame":
        fill_rect(pixels, 13, 12, 35, 14, band)
        fill_rect(pixels, 13, 30, 35, 32, band)
        fill_rect(pixels, 13, 12, 15, 32, band)
        fill_rect(pixels, 33, 12, 35, 32, band)
    elif glyph == "lines":
        for row in range(12, 32, 5):
            fill_rect(pixels, 13, row, 35, row + 2, band)
    elif glyph == "bars":
        for i, height in enumerate((8, 16, 12, 20)):
            fill_rect(pixels, 13 + i * 6, 32 - height, 17 + i * 6, 32, band)
    elif glyph == "pdf":
        fill_rect(pixels, 13, 12, 35, 30, (250, 220, 220))
        for row in range(15, 28, 4):
            fill_rect(pixels, 15, row, 33, row + 1, band)
    elif glyph == "dots":
        for row in range(14, 32, 6):
            for col in range(14, 36, 6):
                fill_rect(pixels, col, row, col + 3, row + 3, band)
    elif glyph == "cross":
        fill_rect(pixels, 22, 10, 26, 32, band)
        fill_rect(pixels, 13, 19, 35, 23, band)
    elif glyph == "key":
        for y in range(12, 24):
            for x in range(12, 24):
                if math.hypot(x - 17.5, y - 17.5) <= 5.5:
                    pixels[y][x] = band
        fill_rect(pixels, 22, 16, 36, 19, band)
        fill_rect(pixels, 31, 19, 34, 24, band)
    return size, size, pixels


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "NoImage.bmp"), *no_image())
    write_bmp(os.path.join(out, "RemoteStudy.bmp"), *remote_study())
    for resource, band, glyph in SOP_CLASS_PICTURES:
        write_bmp(os.path.join(out, "SopClass%d.bmp" % resource), *sop_class_picture(band, glyph))


if __name__ == "__main__":
    main()
