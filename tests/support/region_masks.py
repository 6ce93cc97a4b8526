"""The pixel masks of the region walks, built by numpy for the statistics tests: a pixel
(x, y) belongs to a region by the same rules the walks follow."""
import math

import numpy as np


def turn(angle):
    """Cosine and sine of a turn in degrees, exact for quarter turns."""
    if angle % 90 == 0:
        q = int(angle // 90) % 4
        return [1, 0, -1, 0][q], [0, 1, 0, -1][q]
    return math.cos(angle * math.pi / 180.0), math.sin(angle * math.pi / 180.0)


def ellipse(X, Y, l, t, r, b, angle, cx, cy):
    """The ellipse inscribed in (l, t, r, b) turned about (cx, cy): each row holds the columns
    from its left crossing of the curve up to its right one."""
    a, bb = (r - l) / 2, (b - t) / 2
    c, s = turn(angle)
    ex, ey = l + a, t + bb
    if angle != 0:
        ex, ey = cx + (ex - cx) * c - (ey - cy) * s, cy + (ex - cx) * s + (ey - cy) * c
    dy = Y - ey
    ia2, ib2 = 1 / (a * a), 1 / (bb * bb)
    qa = c * c * ia2 + s * s * ib2
    qb = 2 * dy * c * s * (ia2 - ib2)
    qc = dy * dy * (s * s * ia2 + c * c * ib2) - 1
    disc = qb * qb - 4 * qa * qc
    root = np.sqrt(np.maximum(disc, 0))
    return (disc > 0) & (X >= ex + (-qb - root) / (2 * qa)) & (X < ex + (-qb + root) / (2 * qa))


def polygon(X, Y, pts):
    """Even-odd; an edge holds the rows from its upper end up to its lower end, a row's
    crossings hold the columns from the left one up to the right one."""
    inside = np.zeros(X.shape, bool)
    for i in range(len(pts)):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
        if y1 == y2:
            continue
        rows = (Y >= min(y1, y2)) & (Y < max(y1, y2))
        inside ^= rows & (X < x1 + (Y - y1) * (x2 - x1) / (y2 - y1))
    return inside


def turned(corners, angle, cx, cy):
    """The corners turned by the angle about (cx, cy)."""
    if angle == 0:
        return corners
    c, s = turn(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in corners]
