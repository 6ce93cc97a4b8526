/*
 * Carries points and rectangles from the view of a derived plane to the image it was derived from.
 * carry does the work for the three map methods: it undoes the shown image's turn and flip,
 * subtracts the offset, and applies the source image's flip and turn. The static pair viewToImage
 * and imageToView must stay exact inverses of each other. Both image pointers must be set before a
 * map method is called.
 */
#include "records/study/PlaneMapping.h"

#include <algorithm>

#include "core/geometry/GeometryMath.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"

namespace {

/// Width and height of the whole image: a joined image adds its members along its direction.
void tiledSize(const ImageInfo& image, double& width, double& height) {
    width = image.getColumns();
    height = image.getRows();
    const int layout = image.getTileLayout();
    if (layout != 1 && layout != 2)
        return;
    // The members come on top of the image's own size: 512 columns with two members of 512 each
    // give a width of 1536 in layout 1.
    for (const ImageInfo* member : image.getFrames()) {
        if (layout == 1)
            width += member->getColumns();
        else
            height += member->getRows();
    }
}

bool isQuarterTurn(int rotation) {
    return rotation == 90 || rotation == 270;
}

} // namespace

void PlaneMapping::viewToImage(const ImageInfo& image, double k, double& x, double& y) {
    double w = 0, h = 0;
    tiledSize(image, w, h);
    const int rotation = image.getRotation();
    const double vx = x, vy = y;
    // With a height of 50, k = 1 and a quarter turn of 90, the view point (10, 20) becomes (30,
    // 10); imageToView turns it back into (10, 20).
    if (rotation == 90) {
        x = h * k - vy;
        y = vx;
    } else if (rotation == 180) {
        x = w * k - vx;
        y = h * k - vy;
    } else if (rotation == 270) {
        x = vy;
        y = w * k - vx;
    }
    // After a quarter turn h takes the part of the width, so the flip mirrors within h.
    if (image.isMirrored())
        x = (isQuarterTurn(rotation) ? h : w) * k - x;
}

void PlaneMapping::imageToView(const ImageInfo& image, double k, double& x, double& y) {
    double w = 0, h = 0;
    tiledSize(image, w, h);
    const int rotation = image.getRotation();
    // The flip comes first here because viewToImage does it last; a flip undoes itself.
    if (image.isMirrored())
        x = (isQuarterTurn(rotation) ? h : w) * k - x;
    const double ix = x, iy = y;
    if (rotation == 90) {
        x = iy;
        y = h * k - ix;
    } else if (rotation == 180) {
        x = w * k - ix;
        y = h * k - iy;
    } else if (rotation == 270) {
        x = w * k - iy;
        y = ix;
    }
}

void PlaneMapping::carry(double rate, double& x, double& y) const {
    viewToImage(*shown, rate, x, y);
    // The offset is multiplied by the rate alone, so it counts in pixels of the shown image.
    x -= rate * offsetX;
    y -= rate * offsetY;
    imageToView(*source, rate * scale, x, y);
}

platform::gfx::Rect PlaneMapping::mapRect(const platform::gfx::Rect& rect, double rate) const {
    double x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
    carry(rate, x1, y1);
    carry(rate, x2, y2);
    const int ax = geometry::roundToInt(x1), ay = geometry::roundToInt(y1);
    const int bx = geometry::roundToInt(x2), by = geometry::roundToInt(y2);
    // A turn or flip can exchange the corners, so left and right, top and bottom are put in order
    // again.
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

void PlaneMapping::mapPoints(std::vector<platform::gfx::Point>& points, double rate) const {
    // Carried points are at rate × scale; dividing by it leaves source pixels. With rate 2 and
    // scale 4 a carried 80 becomes pixel 10. Neither factor may be zero.
    const double divisor = rate * scale;
    for (platform::gfx::Point& p : points) {
        double x = p.x, y = p.y;
        carry(rate, x, y);
        p = {geometry::roundToInt(x / divisor), geometry::roundToInt(y / divisor)};
    }
}

platform::gfx::Point PlaneMapping::mapPoint(platform::gfx::Point point) const {
    const double zoom = shown->getZoom(false);
    // carry expects view coordinates, so the pixel is first multiplied by the zoom, which the
    // divisor takes out again. The zoom must not be zero.
    double x = point.x * zoom, y = point.y * zoom;
    carry(zoom, x, y);
    const double divisor = zoom * scale;
    return {geometry::roundToInt(x / divisor), geometry::roundToInt(y / divisor)};
}
