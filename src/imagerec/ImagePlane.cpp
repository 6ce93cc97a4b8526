#include "imagerec/ImagePlane.h"

#include "imagerec/ImageDicomConvUtil.h"
#include "platform/gfx/Size.h"

ImagePlane::ImagePlane(const dPoint& origin, const dPoint& rowDirection, const dPoint& columnDirection,
                       double horizontalSpacing, double verticalSpacing)
    : origin(origin), rowStep{rowDirection.x * horizontalSpacing, rowDirection.y * horizontalSpacing,
                              rowDirection.z * horizontalSpacing},
      columnStep{columnDirection.x * verticalSpacing, columnDirection.y * verticalSpacing,
                 columnDirection.z * verticalSpacing} {}

dPoint ImagePlane::pointAt(double i, double j) const {
    return {origin.x + i * rowStep[0] + j * columnStep[0], origin.y + i * rowStep[1] + j * columnStep[1],
            origin.z + i * rowStep[2] + j * columnStep[2]};
}

namespace {

/// Which stored corner becomes the shown top-left pixel, and which ones the shown first row and
/// first column run to, in units of the last column and row (0 or 1), for the clockwise turns
/// of ZubImage::extractRotated (the pixels the burn-in writes), then the left-right mirror.
struct Corners {
    double originI, originJ, rowI, rowJ, columnI, columnJ;
};

Corners shownCorners(int rotation, bool mirror) {
    switch (rotation) {
    case 90:
        return mirror ? Corners{0, 0, 0, 1, 1, 0} : Corners{0, 1, 0, 0, 1, 1};
    case 180:
        return mirror ? Corners{0, 1, 1, 1, 0, 0} : Corners{1, 1, 0, 1, 1, 0};
    case 270:
        return mirror ? Corners{1, 1, 1, 0, 0, 1} : Corners{1, 0, 1, 1, 0, 0};
    default:
        return mirror ? Corners{1, 0, 0, 0, 1, 1} : Corners{0, 0, 1, 0, 0, 1};
    }
}

/// The stored edge (0 top, 1 bottom, 2 left, 3 right) a run from one corner to another heads for.
int edgeTowards(double di, double dj) {
    if (di != 0)
        return di > 0 ? 3 : 2;
    return dj > 0 ? 1 : 0;
}

} // namespace

namespace ImageDicomConvUtil {

void computeDisplayedPlane(platform::gfx::Size size, int rotation, bool mirror, const ImagePlane& plane,
                           const dPoint& position, dPoint& rowDirection, dPoint& columnDirection,
                           dPoint& origin) {
    if (!mirror && rotation != 90 && rotation != 180 && rotation != 270)
        return;
    const double right = size.cx - 1;
    const double bottom = size.cy - 1;
    const Corners corners = shownCorners(rotation, mirror);
    const dPoint base = plane.pointAt(0, 0);
    auto corner = [&](double i, double j) {
        const dPoint p = plane.pointAt(i * right, j * bottom);
        return dPoint(position.x + p.x - base.x, position.y + p.y - base.y, position.z + p.z - base.z);
    };
    origin = corner(corners.originI, corners.originJ);
    rowDirection = (corner(corners.rowI, corners.rowJ) - origin).normalize();
    columnDirection = (corner(corners.columnI, corners.columnJ) - origin).normalize();
}

void displayedEdges(int rotation, bool mirror, int& rightEdge, int& bottomEdge) {
    const Corners c = shownCorners(rotation, mirror);
    rightEdge = edgeTowards(c.rowI - c.originI, c.rowJ - c.originJ);
    bottomEdge = edgeTowards(c.columnI - c.originI, c.columnJ - c.originJ);
}

} // namespace ImageDicomConvUtil
