#!/usr/bin/env python3
"""Draws the client's two toolbars and lists their items: gen_toolbars.py LAYOUT OUTDIR, LAYOUT
being data/commands/toolbars.txt, which gives the toolbars' items in order.

ToolBar128.bmp, ToolBar130.bmp: one 20 x 20 image per command of the toolbar, side by side, on
light grey (192,192,192), the mask colour. ToolBarItems.inc: the items of each toolbar as C++
initialisers, `{id, {cmd::kName, ..., 0 for a separator}}`, in the order of the layout and
of the images.

Toolbar 128 is the main toolbar, whose buttons the filter bar above the study list shows (but the
preset, search-condition and tools menus); toolbar 130 only gives further menu commands their
icons. The pictures are drawn here from simple shapes, sampled four times per pixel on each
axis so that their edges are smooth."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_bitmaps import write_bmp  # noqa: E402

SIDE = 20
SAMPLES = 4
MASK = (192, 192, 192)

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
INK = (40, 40, 40)
SHADE = (110, 110, 110)
PAPER = (250, 250, 245)
RED = (200, 30, 30)
ORANGE = (240, 150, 30)
YELLOW = (245, 205, 60)
GREEN = (30, 140, 50)
BLUE = (30, 80, 190)
SKY = (120, 170, 230)
BROWN = (150, 100, 40)
STEEL = (90, 100, 115)

# 3 x 5 glyphs, rows top to bottom.
GLYPHS = {
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "?": ["##.", "..#", ".#.", "...", ".#."],
    "i": [".#.", "...", ".#.", ".#.", ".#."],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "F": ["###", "#..", "##.", "#..", "#.."],
}


class Icon:
    """A picture sampled SAMPLES times per pixel on each axis; shapes paint the samples they
    cover, in the order drawn."""

    def __init__(self):
        n = SIDE * SAMPLES
        self.samples = [[None] * n for _ in range(n)]

    def paint(self, inside, colour, box=(0, 0, SIDE, SIDE)):
        left, top, right, bottom = box
        for sy in range(max(0, int(top * SAMPLES)), min(SIDE * SAMPLES, int(math.ceil(bottom * SAMPLES)))):
            y = (sy + 0.5) / SAMPLES
            row = self.samples[sy]
            for sx in range(max(0, int(left * SAMPLES)), min(SIDE * SAMPLES, int(math.ceil(right * SAMPLES)))):
                if inside((sx + 0.5) / SAMPLES, y):
                    row[sx] = colour

    def rect(self, left, top, right, bottom, colour):
        self.paint(lambda x, y: True, colour, (left, top, right, bottom))

    def frame(self, left, top, right, bottom, colour, width=1.0):
        self.rect(left, top, right, top + width, colour)
        self.rect(left, bottom - width, right, bottom, colour)
        self.rect(left, top, left + width, bottom, colour)
        self.rect(right - width, top, right, bottom, colour)

    def disc(self, cx, cy, r, colour):
        self.paint(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, width, colour, start=0.0, end=360.0):
        """A circle's outline; with start and end (degrees, counter-clockwise from the right) an
        arc of it."""

        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if abs(d - r) > width / 2:
                return False
            angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
            return start <= angle <= end if start <= end else angle >= start or angle <= end

        self.paint(inside, colour, (cx - r - width, cy - r - width, cx + r + width, cy + r + width))

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1.0

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2

        pad = width
        self.paint(inside, colour, (min(x0, x1) - pad, min(y0, y1) - pad, max(x0, x1) + pad, max(y0, y1) + pad))

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.paint(inside, colour, (min(xs), min(ys), max(xs), max(ys)))

    def glyph(self, char, left, top, colour, scale=1):
        for dy, line in enumerate(GLYPHS[char]):
            for dx, c in enumerate(line):
                if c == "#":
                    x, y = left + dx * scale, top + dy * scale
                    self.rect(x, y, x + scale, y + scale, colour)

    def pixels(self):
        """The pixels: the mean of each pixel's samples over the mask colour. A painted pixel
        never comes out as the mask colour itself, which would make it transparent."""
        out = []
        for y in range(SIDE):
            row = []
            for x in range(SIDE):
                total = [0, 0, 0]
                painted = False
                for sy in range(y * SAMPLES, (y + 1) * SAMPLES):
                    for sx in range(x * SAMPLES, (x + 1) * SAMPLES):
                        colour = self.samples[sy][sx]
                        painted = painted or colour is not None
                        for k in range(3):
                            total[k] += (colour or MASK)[k]
                pixel = tuple(int(round(t / (SAMPLES * SAMPLES))) for t in total)
                if painted and pixel == MASK:
                    pixel = (191, 191, 191)
                row.append(pixel)
            out.append(row)
        return out


# Shapes several pictures share ----------------------------------------------------------------


def calendar_page(icon, band=RED):
    icon.rect(2, 3, 18, 18, PAPER)
    icon.frame(2, 3, 18, 18, INK)
    icon.rect(2, 3, 18, 7, band)
    for x in (6, 14):
        icon.rect(x - 0.5, 1.5, x + 0.5, 5, INK)


def calendar_grid(icon, marked=()):
    for row in range(3):
        for column in range(4):
            x, y = 4 + column * 3.3, 8.5 + row * 3
            icon.rect(x, y, x + 2.2, y + 2, ORANGE if (row, column) in marked else SHADE)


def magnifier(icon, cx=8, cy=8, r=5, colour=INK):
    icon.disc(cx, cy, r, (225, 240, 255))
    icon.ring(cx, cy, r, 1.6, colour)
    icon.line(cx + r * 0.7, cy + r * 0.7, 18, 18, 3, colour)


def sheet(icon, left=4, top=2, right=16, bottom=18, lines=True):
    icon.polygon([(left, top), (right - 4, top), (right, top + 4), (right, bottom), (left, bottom)], PAPER)
    icon.line(left, top, right - 4, top, 1, INK)
    icon.line(right - 4, top, right, top + 4, 1, INK)
    icon.line(right, top + 4, right, bottom, 1, INK)
    icon.line(right, bottom, left, bottom, 1, INK)
    icon.line(left, bottom, left, top, 1, INK)
    if lines:
        for y in range(top + 6, bottom - 2, 3):
            icon.rect(left + 2, y, right - 2, y + 1, SHADE)


def arrow(icon, x0, y0, x1, y1, colour, width=2.5, head=4.5):
    """A straight arrow from (x0, y0) to its point at (x1, y1)."""
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length
    bx, by = x1 - ux * head, y1 - uy * head
    icon.line(x0, y0, bx, by, width, colour)
    icon.polygon([(x1, y1), (bx - uy * head * 0.8, by + ux * head * 0.8), (bx + uy * head * 0.8, by - ux * head * 0.8)],
                 colour)


def tray(icon, colour=STEEL):
    icon.polygon([(2, 12), (5, 12), (6, 15), (14, 15), (15, 12), (18, 12), (18, 18), (2, 18)], colour)


def disk(icon, left=3, top=3, right=17, bottom=17, colour=BLUE):
    icon.polygon([(left, top), (right - 2, top), (right, top + 2), (right, bottom), (left, bottom)], colour)
    icon.rect(left + 3, top, right - 4, top + 5, (215, 220, 230))
    icon.rect(right - 7, top + 1, right - 5, top + 4, colour)
    icon.rect(left + 2, top + 8, right - 2, bottom, PAPER)


def monitor(icon, left=2, top=3, right=18, bottom=14):
    icon.rect(left, top, right, bottom, INK)
    icon.rect(left + 1.5, top + 1.5, right - 1.5, bottom - 1.5, SKY)
    icon.rect((left + right) / 2 - 1.5, bottom, (left + right) / 2 + 1.5, bottom + 2, INK)
    icon.rect((left + right) / 2 - 4, bottom + 2, (left + right) / 2 + 4, bottom + 3.5, INK)


def funnel(icon, colour=BLUE):
    icon.polygon([(2, 3), (18, 3), (11.5, 10), (11.5, 17), (8.5, 15), (8.5, 10)], colour)


def badge(icon, char, colour):
    icon.disc(10, 10, 8.5, colour)
    icon.glyph(char, 7, 4.5, WHITE, scale=2)


def cross(icon, cx, cy, half, colour, width=2.5):
    icon.line(cx - half, cy - half, cx + half, cy + half, width, colour)
    icon.line(cx - half, cy + half, cx + half, cy - half, width, colour)


def folder(icon, colour=YELLOW):
    icon.polygon([(2, 5), (7, 5), (9, 7), (18, 7), (18, 17), (2, 17)], BROWN)
    icon.polygon([(2.8, 9), (18.6, 9), (17.2, 16.2), (2.8, 16.2)], colour)


def gear(icon, cx, cy, r, colour=STEEL):
    for k in range(8):
        a = math.radians(k * 45)
        icon.line(cx, cy, cx + math.cos(a) * (r + 2), cy + math.sin(a) * (r + 2), 3, colour)
    icon.disc(cx, cy, r, colour)
    icon.disc(cx, cy, r / 2.5, MASK_HOLE)


MASK_HOLE = (225, 225, 225)


# The pictures, by command ---------------------------------------------------------------------


def draw_calendar(icon):
    calendar_page(icon)
    calendar_grid(icon)


def draw_today(icon):
    calendar_page(icon)
    calendar_grid(icon, marked={(1, 2)})


def draw_day_range(digit):
    def draw(icon):
        calendar_page(icon, band=BLUE)
        calendar_grid(icon, marked={(1, 0), (1, 1), (1, 2), (1, 3)})
        icon.rect(11, 11, 19, 19, WHITE)
        icon.frame(11, 11, 19, 19, INK)
        icon.glyph(digit, 14, 13, RED)

    return draw


def draw_patient(icon):
    icon.disc(10, 6, 3.6, (235, 190, 150))
    icon.ring(10, 6, 3.6, 1, INK)
    icon.polygon([(3, 18), (4, 13), (7, 10.5), (13, 10.5), (16, 13), (17, 18)], GREEN)


def draw_search_conditions(icon):
    sheet(icon, 2, 1, 13, 16)
    magnifier(icon, 11, 11, 4)


def draw_presets(icon):
    sheet(icon, 3, 1, 15, 18)
    points = []
    for k in range(10):
        r = 5.5 if k % 2 == 0 else 2.3
        a = math.radians(90 + k * 36)
        points.append((12.5 + r * math.cos(a), 12.5 - r * math.sin(a)))
    icon.polygon(points, ORANGE)


def draw_detail_search(icon):
    magnifier(icon)
    icon.rect(5, 7.2, 11, 8.8, GREEN)
    icon.rect(7.2, 5, 8.8, 11, GREEN)


def draw_refresh(icon):
    icon.ring(10, 10, 6.5, 2.4, GREEN, 30, 330)
    icon.polygon([(13.5, 1.5), (18.5, 6.8), (12, 8.5)], GREEN)


def draw_clear_result(icon):
    sheet(icon, 2, 1, 14, 17)
    cross(icon, 13.5, 13.5, 4, RED, 3)


def draw_auto_research(icon):
    icon.disc(10, 10, 8, PAPER)
    icon.ring(10, 10, 8, 1.5, INK)
    icon.line(10, 10, 10, 4.5, 1.6, INK)
    icon.line(10, 10, 14, 12, 1.6, INK)
    icon.ring(10, 10, 5.5, 1.5, GREEN, 200, 340)


def draw_show(icon):
    monitor(icon)
    icon.disc(10, 8.5, 3, WHITE)
    icon.disc(10, 8.5, 1.5, INK)


def draw_target_list(icon):
    sheet(icon, 3, 1, 17, 19, lines=False)
    for k, y in enumerate((6, 10.5, 15)):
        icon.rect(5, y - 1, 8, y + 2, WHITE)
        icon.frame(5, y - 1, 8, y + 2, INK, 0.8)
        if k < 2:
            icon.line(5.5, y, 6.5, y + 1.3, 1.2, GREEN)
            icon.line(6.5, y + 1.3, 8.8, y - 1.8, 1.2, GREEN)
        icon.rect(9.5, y, 15, y + 1, SHADE)


def draw_save(icon):
    disk(icon)


def draw_import(icon):
    tray(icon)
    arrow(icon, 10, 1, 10, 13.5, GREEN)


def draw_export(icon):
    tray(icon)
    arrow(icon, 10, 13, 10, 1, BLUE)


def draw_tools(icon):
    icon.line(4, 16, 12, 8, 3.2, STEEL)
    icon.disc(13.5, 6.5, 4.5, STEEL)
    icon.polygon([(13.5, 6.5), (14, 0.5), (19.5, 6)], MASK_HOLE)
    icon.disc(4, 16, 1, WHITE)


def draw_dicom_save(icon):
    disk(icon)
    icon.glyph("D", 8, 11, BLUE)


def draw_download_save(icon):
    disk(icon, 3, 6, 17, 19)
    arrow(icon, 14, 0, 14, 9, GREEN, 2.2, 3.5)


def draw_dicom_transfer(icon):
    monitor(icon, 0, 1, 11, 9)
    monitor(icon, 9, 8, 20, 16)
    arrow(icon, 2, 16.5, 8, 16.5, GREEN, 1.8, 3)


def draw_ftp_transfer(icon):
    icon.disc(10, 11, 7, SKY)
    icon.ring(10, 11, 7, 1.2, BLUE)
    icon.line(3, 11, 17, 11, 1, BLUE)
    icon.ring(10, 11, 3.5, 1, BLUE, 90, 270)
    arrow(icon, 14, 12, 14, 0.5, GREEN, 2.2, 3.5)
    icon.glyph("F", 4, 2, INK)


def draw_delete(icon):
    icon.rect(5, 6, 15, 18, SHADE)
    icon.rect(6.5, 7.5, 13.5, 16.5, (210, 210, 215))
    for x in (8.5, 11.5):
        icon.rect(x - 0.5, 8.5, x + 0.5, 15.5, SHADE)
    icon.rect(3, 4, 17, 6, INK)
    icon.rect(8, 2, 12, 4, INK)


def draw_filter(icon):
    funnel(icon)


def draw_clear_filter(icon):
    funnel(icon)
    cross(icon, 14.5, 14.5, 3.5, RED, 2.5)


def draw_copy(icon):
    sheet(icon, 2, 1, 12, 13)
    sheet(icon, 7, 6, 18, 19)


def draw_take_in(icon):
    icon.disc(9, 9, 7.5, (215, 220, 230))
    icon.ring(9, 9, 7.5, 1, SHADE)
    icon.disc(9, 9, 2, MASK_HOLE)
    icon.ring(9, 9, 2, 1, SHADE)
    arrow(icon, 15, 9, 15, 19.5, GREEN, 2.2, 3.5)


def draw_operation_log(icon):
    sheet(icon)
    icon.rect(6, 7, 8, 9, RED)


def draw_user_settings(icon):
    gear(icon, 10, 10, 5)


def draw_help(icon):
    badge(icon, "?", BLUE)


def draw_about(icon):
    badge(icon, "i", BLUE)


def draw_exit(icon):
    icon.rect(4, 2, 14, 18, BROWN)
    icon.rect(5.5, 3.5, 12.5, 18, (90, 60, 25))
    arrow(icon, 8, 10, 19, 10, RED, 2.4, 4)


def draw_destinations(icon):
    for top in (2, 8, 14):
        icon.rect(4, top, 16, top + 5, STEEL)
        icon.rect(5.5, top + 2, 11, top + 3, (210, 215, 225))
        icon.disc(14, top + 2.5, 0.9, GREEN)


def draw_comment(icon):
    icon.polygon([(2, 3), (18, 3), (18, 13), (9, 13), (5, 17.5), (5.5, 13), (2, 13)], PAPER)
    icon.line(2, 3, 18, 3, 1, INK)
    icon.line(18, 3, 18, 13, 1, INK)
    icon.line(18, 13, 9, 13, 1, INK)
    icon.line(9, 13, 5, 17.5, 1, INK)
    icon.line(5, 17.5, 5.5, 13, 1, INK)
    icon.line(5.5, 13, 2, 13, 1, INK)
    icon.line(2, 13, 2, 3, 1, INK)
    for y in (6, 9):
        icon.rect(4.5, y, 15.5, y + 1, SHADE)


def draw_open_folder(icon):
    folder(icon)


# The picture of each command of a toolbar -------------------------------------------------------

PICTURES = {
    "kCalendar": draw_calendar,
    "kToday": draw_today,
    "kDayRange1": draw_day_range("1"),
    "kDayRange2": draw_day_range("2"),
    "kPatientOnly": draw_patient,
    "kSearchConditions": draw_search_conditions,
    "kPresetMenu": draw_presets,
    "kDetailSearch": draw_detail_search,
    "kRefresh": draw_refresh,
    "kClearResult": draw_clear_result,
    "kAutoReSearch": draw_auto_research,
    "kShow": draw_show,
    "kTargetList": draw_target_list,
    "kSaveResult": draw_save,
    "kImport": draw_import,
    "kToolsMenu": draw_tools,
    "kSearchDestinations": draw_destinations,
    "kDicomSave": draw_dicom_save,
    "kDownloadSave": draw_download_save,
    "kDicomTransfer": draw_dicom_transfer,
    "kFtpTransfer": draw_ftp_transfer,
    "kDelete": draw_delete,
    "kFilterByItem": draw_filter,
    "kClearFilter": draw_clear_filter,
    "kCopyItem": draw_copy,
    "kOpenFolder": draw_open_folder,
    "kEditComment": draw_comment,
    "kTakeIn": draw_take_in,
    "kExport": draw_export,
    "kOperationLog": draw_operation_log,
    "kUserSettings": draw_user_settings,
    "kHelp": draw_help,
    "kAbout": draw_about,
    "kExit": draw_exit,
}


def read_toolbars(path):
    """[(resource, [(name, draw) or None for a separator])] in the order of the layout file."""
    toolbars = []
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            toolbars.append((int(line[1:-1]), []))
        elif not toolbars:
            sys.exit("%s:%d: an item before the first [toolbar]" % (path, number))
        elif line == "-":
            toolbars[-1][1].append(None)
        elif line in PICTURES:
            toolbars[-1][1].append((line, PICTURES[line]))
        else:
            sys.exit("%s:%d: no picture for %s" % (path, number, line))
    return toolbars


def strip(items):
    drawn = [item for item in items if item is not None]
    width = SIDE * len(drawn)
    pixels = [[MASK] * width for _ in range(SIDE)]
    for index, (_, draw) in enumerate(drawn):
        icon = Icon()
        draw(icon)
        for y, row in enumerate(icon.pixels()):
            pixels[y][index * SIDE:(index + 1) * SIDE] = row
    return width, SIDE, pixels


def items_source(toolbars):
    lines = ["// Generated by gen_toolbars.py from data/commands/toolbars.txt; do not edit."]
    for resource, items in toolbars:
        names = ", ".join("0" if item is None else "cmd::" + item[0] for item in items)
        lines.append("{%d, {%d, %d, {%s}}}," % (resource, SIDE, SIDE, names))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    layout, out = sys.argv[1], sys.argv[2]
    toolbars = read_toolbars(layout)
    os.makedirs(out, exist_ok=True)
    for resource, items in toolbars:
        write_bmp("%s/ToolBar%d.bmp" % (out, resource), *strip(items))
    with open(out + "/ToolBarItems.inc", "w") as f:
        f.write(items_source(toolbars))
