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

namespace ImageDicomConvUtil {

void computeDisplayedPlane(platform::gfx::Size size, int rotation, bool mirror, const ImagePlane& plane,
                           const dPoint& position, dPoint& rowDirection, dPoint& columnDirection,
                           dPoint& origin) {
    const double right = size.cx - 1;
    const double bottom = size.cy - 1;
    struct Corners {
        double originI, originJ, rowI, rowJ, columnI, columnJ;
    };
    // Which stored corner becomes the shown top-left pixel, and which ones the shown first row
    // and first column run to, for the clockwise turns of ZubImage::extractRotated (the pixels
    // the burn-in writes), then the left-right mirror.
    Corners corners{};
    switch (rotation) {
    case 90:
        corners = mirror ? Corners{0, 0, 0, bottom, right, 0} : Corners{0, bottom, 0, 0, right, bottom};
        break;
    case 180:
        corners =
            mirror ? Corners{0, bottom, right, bottom, 0, 0} : Corners{right, bottom, 0, bottom, right, 0};
        break;
    case 270:
        corners =
            mirror ? Corners{right, bottom, right, 0, 0, bottom} : Corners{right, 0, right, bottom, 0, 0};
        break;
    default:
        if (!mirror)
            return;
        corners = Corners{right, 0, 0, 0, right, bottom};
        break;
    }
    const dPoint base = plane.pointAt(0, 0);
    auto corner = [&](double i, double j) {
        const dPoint p = plane.pointAt(i, j);
        return dPoint(position.x + p.x - base.x, position.y + p.y - base.y, position.z + p.z - base.z);
    };
    origin = corner(corners.originI, corners.originJ);
    rowDirection = (corner(corners.rowI, corners.rowJ) - origin).normalize();
    columnDirection = (corner(corners.columnI, corners.columnJ) - origin).normalize();
}

} // namespace ImageDicomConvUtil
