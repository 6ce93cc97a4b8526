#!/usr/bin/env python3
"""Draws the application's shared pictures as 24-bit .bmp files: gen_settings.py OUTDIR.

TabFace.bmp (resource 148): five 104 x 26 frames stacked top to bottom, the looks of a tab or face
button (the settings tabs, the dialogs' face buttons, the about box's Close button) in
the order normal, pushed, disabled, hot and checked: a rounded face with a 4 pixel edge at
each end (the margins the stretching keeps), light grey raised, darker pressed, pale grey
disabled, light blue under the mouse and white with a blue edge when it is the chosen tab.

Footer.bmp (resource 155): one 60 x 24 frame, a grey gradient band with a light line at its
top and 10 pixel ends, stretched across the bottom of the dialog."""
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from gen_bitmaps import write_bmp  # noqa: E402

FRAME_W, FRAME_H = 104, 26
BAND = (148, 145, 140)

LOOKS = [
    # top colour, bottom colour, edge colour
    ((246, 246, 246), (214, 214, 214), (120, 120, 120)),  # normal
    ((190, 190, 190), (220, 220, 220), (90, 90, 90)),  # pushed
    ((232, 232, 232), (232, 232, 232), (176, 176, 176)),  # disabled
    ((236, 244, 255), (196, 218, 246), (80, 120, 180)),  # hot
    ((255, 255, 255), (250, 250, 250), (30, 80, 170)),  # checked
]


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def tab_face():
    height = FRAME_H * len(LOOKS)
    pixels = [[BAND] * FRAME_W for _ in range(height)]
    for index, (top, bottom, edge) in enumerate(LOOKS):
        rows = pixels[index * FRAME_H:(index + 1) * FRAME_H]
        for y in range(1, FRAME_H - 1):
            colour = mix(top, bottom, y / (FRAME_H - 1))
            for x in range(1, FRAME_W - 1):
                rows[y][x] = colour
        # The outline, with the corners cut for a rounded look.
        for x in range(2, FRAME_W - 2):
            rows[0][x] = edge
            rows[FRAME_H - 1][x] = edge
        for y in range(2, FRAME_H - 2):
            rows[y][0] = edge
            rows[y][FRAME_W - 1] = edge
        for x, y in ((1, 1), (FRAME_W - 2, 1), (1, FRAME_H - 2), (FRAME_W - 2, FRAME_H - 2)):
            rows[y][x] = edge
        if index == 4:
            # The chosen tab carries a bar at its left end.
            for y in range(3, FRAME_H - 3):
                for x in range(2, 4):
                    rows[y][x] = edge
    return FRAME_W, height, pixels


def footer():
    width, height = 60, 24
    pixels = []
    for y in range(height):
        colour = mix((206, 204, 200), BAND, y / (height - 1))
        pixels.append([colour] * width)
    pixels[0] = [(250, 250, 250)] * width
    pixels[1] = [(176, 174, 170)] * width
    return width, height, pixels


if __name__ == "__main__":
    out = sys.argv[1]
    write_bmp(out + "/TabFace.bmp", *tab_face())
    write_bmp(out + "/Footer.bmp", *footer())
