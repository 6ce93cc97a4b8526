// Image size, spacing, zoom, drawing position and the mapping between zoom levels. These run
// for every mouse move and drawn annotation: they compute from the members and allocate nothing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "core/geometry/GeometryMath.h"
#include "core/geometry/dPoint.h"
#include "core/messages/Messages.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"

namespace {

// About 2.2e-16, so it catches zero and next to nothing else; beside pixel coordinates in the
// hundreds it vanishes in rounding, and real zoom differences need kZoomTolerance.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
/// Zooms closer than this are the same zoom.
constexpr double kZoomTolerance = 0.01;

/// The aspect correction of a spacing: the one along the axis the expansion stretched.
double squarePixelFactor(const ImageHeader& header, bool alongX) {
    // A missing ratio leaves the spacing alone, which also keeps the divisions below away from
    // zero.
    if (header.aspectX == 0 || header.aspectY == 0)
        return 1.0;
    // At most one axis is reduced. With aspectX 2 and aspectY 1 the x spacing is multiplied by 0.5
    // while the y call falls through to 1.0.
    if (alongX && header.aspectX > header.aspectY)
        return header.aspectY / header.aspectX;
    if (!alongX && header.aspectX < header.aspectY)
        return header.aspectX / header.aspectY;
    return 1.0;
}

} // namespace

int normalizeAngle(int degrees) {
    // The remainder keeps the sign of its operand, so -90 stays -90 here and becomes 270 below,
    // while 450 becomes 90. The result lies in 0 to 359.
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

// Layout 1 adds widths and layout 2 adds heights; the other dimension stays that of this record
// even when a frame is larger there. getDisplayRect takes the maximum instead.
platform::gfx::Size ImageInfo::getImageSize(bool thisOnly) const {
    platform::gfx::Size size{getColumns(), getRows()};
    if (thisOnly)
        return size;
    for (const ImageInfo* frame : m_frames) {
        if (m_geometry.tileLayout == 1)
            size.cx += frame->getColumns();
        else if (m_geometry.tileLayout == 2)
            size.cy += frame->getRows();
    }
    return size;
}

// Reads the attribute header directly instead of through getHeader, and answers 1.0 in file header
// mode. A magnification of practically zero also becomes 1.0, so the result can serve as a
// divisor.
double ImageInfo::getMagnificationFactor() const {
    if (m_headerMode == kFileHeaderMode || !m_attributeHeader)
        return 1.0;
    const double magnification = m_attributeHeader->magnification;
    return std::fabs(magnification) < kEpsilon ? 1.0 : magnification;
}

// Shared by all the spacing getters, which differ only in the header field they pass in. The two
// corrections are independent: 0.2 at magnification 2 gives 0.1, and an image expanded by 2 along
// this axis halves that to 0.05. A spacing of 0 stays 0, so callers can still recognise it as
// unknown.
double ImageInfo::correctedSpacing(double spacing, bool alongX, bool byMagnification) const {
    const ImageHeader* header = getHeader();
    if (!header)
        return 0;
    if (byMagnification && header->magnification != 0)
        spacing /= header->magnification;
    // The ratio counts only once the pixels have really been expanded; before that the stored
    // spacing still matches the pixel grid.
    if (m_pixelImage && m_pixelImage->isAspectExpanded())
        spacing *= squarePixelFactor(*header, alongX);
    return spacing;
}

double ImageInfo::getPixelSpacingX(bool byMagnification) const {
    const ImageHeader* header = getHeader();
    return header ? correctedSpacing(header->pixelSpacingX, true, byMagnification) : 0;
}

double ImageInfo::getPixelSpacingY(bool byMagnification) const {
    const ImageHeader* header = getHeader();
    return header ? correctedSpacing(header->pixelSpacingY, false, byMagnification) : 0;
}

double ImageInfo::getAltPixelSpacingX(bool byMagnification) const {
    const ImageHeader* header = getHeader();
    return header ? correctedSpacing(header->calibratedSpacingX, true, byMagnification) : 0;
}

double ImageInfo::getAltPixelSpacingY(bool byMagnification) const {
    const ImageHeader* header = getHeader();
    return header ? correctedSpacing(header->calibratedSpacingY, false, byMagnification) : 0;
}

double ImageInfo::getMaxPixelSpacing() const {
    const ImageHeader* header = getHeader();
    if (!header)
        return 1.0;
    const double x = correctedSpacing(header->pixelSpacingX == 0 ? 1.0 : header->pixelSpacingX, true, true);
    const double y = correctedSpacing(header->pixelSpacingY == 0 ? 1.0 : header->pixelSpacingY, false, true);
    return std::max(x, y);
}

// The provider is asked for the size at the current rotation. The fallback is the tiled size,
// which takes no account of rotation.
platform::gfx::Size ImageInfo::zoomBaseSize() const {
    int width = 0;
    int height = 0;
    if (m_pixelProvider && m_pixelProvider->getSize(m_view.rotation, width, height))
        return {width, height};
    return getImageSize(false);
}

// A frame with a parent takes the parent's zoom, so all tiles share one scale. A temporary mode
// from 1 to 5 overrides the zoom mode and ignores zoomFactor; other values fall through to the
// zoom mode. For a 1000 x 800 box and a 2000 x 1000 image, across is 0.5 and down is 0.8: fitting
// gives 0.5, while zoom mode 5 fills the box with 0.8. An empty view box can yield 0, so callers
// must guard their divisions.
double ImageInfo::getZoom(bool exact) const {
    if (m_parent)
        return m_parent->getZoom(exact);
    const platform::gfx::Size size = zoomBaseSize();
    // A record without size has no zoom to work out: dividing by it would give infinities.
    if (size.cx <= 0 || size.cy <= 0)
        return 1.0;
    const double across = static_cast<double>(m_view.viewBoxWidth) / size.cx;
    const double down = static_cast<double>(m_view.viewBoxHeight) / size.cy;
    const double fit = std::min(across, down);
    double zoom = 1.0;
    switch (m_view.temporaryZoomMode) {
    case 1:
        return 1.0;
    case 2:
    case 5:
        zoom = fit;
        break;
    case 3:
        zoom = across;
        break;
    case 4:
        zoom = down;
        break;
    default:
        switch (m_view.zoomMode) {
        // Returned directly, so a fixed factor such as 0.97 is kept and does not snap to 1.0
        // below. Mode 2 leaves early in the same way.
        case 0:
            return m_view.zoomFactor;
        case 1:
            zoom = fit * m_view.zoomFactor;
            break;
        case 2:
            return getMaxPixelSpacing() * m_view.zoomFactor;
        case 3:
            zoom = across * m_view.zoomFactor;
            break;
        case 4:
            zoom = down * m_view.zoomFactor;
            break;
        case 5:
            zoom = std::max(across, down) * m_view.zoomFactor;
            break;
        default:
            return 1.0;
        }
    }
    // A computed zoom close to 1 becomes exactly 1: 0.97 gives 1.0, while 0.95 itself stays.
    // Callers that need the unsnapped value pass exact.
    if (!exact && zoom > 0.95 && zoom < 1.05)
        return 1.0;
    return zoom;
}

// Tile -1 is this record and tile i is m_frames[i], so tile 0 starts after this record and tile 2
// after this record and two frames. The tile must not exceed m_frames.size(); getDrawOrigin makes
// sure of that through tileRecord before it calls.
int ImageInfo::tileExtentBefore(int tile, bool alongX) const {
    auto extent = [alongX](const ImageInfo* record) {
        return alongX ? record->getColumns() : record->getRows();
    };
    if (tile < 0)
        return 0;
    int sum = extent(this);
    for (int i = 0; i < tile; ++i)
        sum += extent(m_frames[static_cast<std::size_t>(i)]);
    return sum;
}

// The counterpart for mirrored views. Tile -1 starts the sum at the first frame and the last frame
// gets 0; this record's own extent never counts, because it comes first.
int ImageInfo::tileExtentAfter(int tile, bool alongX) const {
    int sum = 0;
    for (std::size_t i = static_cast<std::size_t>(tile + 1); i < m_frames.size(); ++i)
        sum += alongX ? m_frames[i]->getColumns() : m_frames[i]->getRows();
    return sum;
}

// Any negative index means this record, not just -1. An index past the last frame gives null,
// which callers treat as no such tile.
const ImageInfo* ImageInfo::tileRecord(int tile) const {
    if (tile < 0)
        return this;
    return static_cast<std::size_t>(tile) < m_frames.size() ? m_frames[static_cast<std::size_t>(tile)]
                                                            : nullptr;
}

// Finds the view position of the top left corner, first for the whole image and then for the
// requested tile. A tile below -1, an untiled layout or an index without a record leaves the
// corner of the whole image in x and y.
void ImageInfo::getDrawOrigin(double& x, double& y, int tile) const {
    const double zoom = getZoom(false);
    const platform::gfx::Size size = getImageSize(false);
    double panX = 0;
    double panY = 0;
    // The pan was recorded at panZoom, so it is rescaled to the current zoom: 30 pixels at zoom 1
    // become 60 at zoom 2. It is left out during a temporary zoom, and a panZoom of 0 must not
    // reach the division.
    if (m_view.temporaryZoomMode == 0 && m_view.panZoom > 0) {
        panX = m_view.panX * zoom / m_view.panZoom;
        panY = m_view.panY * zoom / m_view.panZoom;
    }
    // Half of the free space goes on each side: a box of 1000 and 512 columns at zoom 1.5 give
    // (1000 - 768) / 2 = 116. An image larger than the box gets a negative origin. At least one
    // pixel of extent is assumed.
    x = (m_view.viewBoxWidth - std::max(1.0, size.cx * zoom)) / 2 + panX;
    y = (m_view.viewBoxHeight - std::max(1.0, size.cy * zoom)) / 2 + panY;
    if (tile < -1 || (m_geometry.tileLayout != 1 && m_geometry.tileLayout != 2))
        return;
    const ImageInfo* record = tileRecord(tile);
    if (!record)
        return;
    const bool sideBySide = m_geometry.tileLayout == 1;
    // References into x and y let one calculation serve both layouts; along is the direction in
    // which the tiles follow each other.
    double& along = sideBySide ? x : y;
    double& across = sideBySide ? y : x;
    across += zoom * record->m_geometry.tileOffsetAcross;
    // Mirroring reverses the tile order, so the extents after the tile now lie in front of it and
    // its own offset changes sign. With 500 columns here and frames of 300 and 200 at zoom 1,
    // frame 0 starts at 500 normally and at 200 when mirrored, offsets aside.
    if (!m_view.mirrored) {
        along -= zoom * record->m_geometry.tileOffsetAlong;
        along += zoom * tileExtentBefore(tile, sideBySide);
    } else {
        along += zoom * record->m_geometry.tileOffsetAlong;
        along += zoom * tileExtentAfter(tile, sideBySide);
    }
}

// Lays out the tiles at zoom 1, taking the largest extent across them, and lets mapRectToZoom
// apply the current zoom and mirroring. The result is relative to the image, without the centring
// and panning of getDrawOrigin.
platform::gfx::Rect ImageInfo::getDisplayRect() const {
    platform::gfx::Size size = getImageSize(true);
    if (m_geometry.tileLayout == 1 || m_geometry.tileLayout == 2) {
        for (const ImageInfo* frame : m_frames) {
            if (m_geometry.tileLayout == 1) {
                size.cx += frame->getColumns();
                size.cy = std::max(size.cy, frame->getRows());
            } else {
                size.cy += frame->getRows();
                size.cx = std::max(size.cx, frame->getColumns());
            }
        }
    }
    return mapRectToZoom(1.0, platform::gfx::Rect{0, 0, size.cx, size.cy});
}

// Clips one tile to the view box. imageX and imageY tell how far the visible part starts inside
// the tile, in zoomed pixels: an origin of -300 gives 300 at any zoom. On failure they are left
// untouched, while view may already have been written when the tile exists.
bool ImageInfo::getVisibleRect(double& imageX, double& imageY, ViewRect& view, int tile) const {
    const ImageInfo* record = tileRecord(tile);
    if (!record)
        return false;
    const platform::gfx::Size size = record->getImageSize(true);
    double originX = 0;
    double originY = 0;
    getDrawOrigin(originX, originY, tile);
    const double zoom = getZoom(false);
    const double boxWidth = m_view.viewBoxWidth;
    const double boxHeight = m_view.viewBoxHeight;
    view.left = std::max(0.0, originX);
    view.top = std::max(0.0, originY);
    view.right = std::min(boxWidth, originX + size.cx * zoom);
    view.bottom = std::min(boxHeight, originY + size.cy * zoom);
    // Nothing is visible, so the rectangle collapses to a point held inside the box, or at 0 for
    // an empty box. Its zero width then makes the second test below return false.
    if (view.left >= view.right - kEpsilon || view.top >= view.bottom - kEpsilon) {
        view.left = std::clamp(view.left, 0.0, std::max(0.0, boxWidth - 1));
        view.top = std::clamp(view.top, 0.0, std::max(0.0, boxHeight - 1));
        view.right = view.left;
        view.bottom = view.top;
    }
    // A negative offset of this record pulls its right edge in. That can use up what was left of
    // the width, so emptiness is tested again afterwards.
    if (tile == -1) {
        const double shift = zoom * m_geometry.tileOffsetAlong;
        if (shift < 0 && !m_view.mirrored && m_view.rotation == 0)
            view.right += shift;
    }
    if (view.left >= view.right - kEpsilon || view.top >= view.bottom - kEpsilon)
        return false;
    imageX = geometry::roundToInt(view.left - originX);
    imageY = geometry::roundToInt(view.top - originY);
    return true;
}

// Rounds the result of the other overload. Both outputs keep their old values when nothing is
// visible.
bool ImageInfo::getVisibleRect(platform::gfx::Point& imagePoint, platform::gfx::Rect& view, int tile) const {
    double x = 0;
    double y = 0;
    ViewRect box;
    if (!getVisibleRect(x, y, box, tile))
        return false;
    imagePoint = {geometry::roundToInt(x), geometry::roundToInt(y)};
    view = {geometry::roundToInt(box.left), geometry::roundToInt(box.top), geometry::roundToInt(box.right),
            geometry::roundToInt(box.bottom)};
    return true;
}

// Chooses the point that a zoom should hold still: mode 0 the centre of the view box, 1 the centre
// of this record's image, 2 the centre of its visible part. Modes outside -1 to 2 act like 0.
// Without a visible part the point is (0, 0) and the result false.
bool ImageInfo::getZoomCenter(double& x, double& y, int mode) const {
    double imageX = 0;
    double imageY = 0;
    ViewRect view;
    x = 0;
    y = 0;
    if (!getVisibleRect(imageX, imageY, view, -1))
        return false;
    // Passing -1 defers to the view's setting. If that is -1 too, the choice is automatic: the box
    // centre when the image fills the box in both directions, otherwise the image centre.
    const int effective = mode == -1 ? m_view.zoomCentreMode : mode;
    const double boxWidth = m_view.viewBoxWidth;
    const double boxHeight = m_view.viewBoxHeight;
    bool viewCentre = effective == 0 || effective < -1 || effective > 2;
    if (effective == 2) {
        x = (view.left + view.right) / 2;
        y = (view.top + view.bottom) / 2;
        return true;
    }
    if (effective == -1)
        viewCentre = view.right - view.left >= boxWidth && view.bottom - view.top >= boxHeight;
    if (viewCentre) {
        x = boxWidth / 2;
        y = boxHeight / 2;
        return true;
    }
    const double zoom = getZoom(false);
    const platform::gfx::Size size = getImageSize(true);
    // view.left - imageX recovers the drawing origin, to within rounding. With origin -300 and
    // 1000 zoomed columns this gives 500 + 0 - 300 = 200. The point may lie outside the box.
    x = size.cx * zoom / 2 + view.left - imageX;
    y = size.cy * zoom / 2 + view.top - imageY;
    return true;
}

// The point is written even when nothing is visible; it is then (0, 0), so callers must look at
// the return value.
bool ImageInfo::getZoomCenterPoint(platform::gfx::Point& point, int mode) const {
    double x = 0;
    double y = 0;
    const bool visible = getZoomCenter(x, y, mode);
    point = {geometry::roundToInt(x), geometry::roundToInt(y)};
    return visible;
}

// Returns -1 for this record, a frame's index, or -2 when no tile holds the point. Extents and
// offsets are not scaled, so the point must be in image pixels. An untiled record answers -1
// without looking at the point.
int ImageInfo::hitTestTile(platform::gfx::Point point) const {
    if (m_geometry.tileLayout != 1 && m_geometry.tileLayout != 2)
        return -1;
    const bool sideBySide = m_geometry.tileLayout == 1;
    // Work in (along, across) so that both layouts share the walk.
    const int pointAlong = sideBySide ? point.x : point.y;
    const int pointAcross = sideBySide ? point.y : point.x;
    auto holds = [&](const ImageInfo* record, int start) {
        const int along = sideBySide ? record->getColumns() : record->getRows();
        const int across = sideBySide ? record->getRows() : record->getColumns();
        const int top = geometry::roundToInt(record->m_geometry.tileOffsetAcross);
        // The ranges are half open, so a point on the border of two adjoining tiles belongs to the
        // second only.
        return pointAlong >= start && pointAlong < start + along && pointAcross >= top &&
               pointAcross < top + across;
    };
    int start = geometry::roundToInt(m_geometry.tileOffsetAlong);
    if (holds(this, start))
        return -1;
    int end = start + (sideBySide ? getColumns() : getRows());
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        const ImageInfo* frame = m_frames[i];
        // Each offset counts from the end of the preceding tile, so a shift carries on to all
        // later ones. With 500 columns and no offset here, a frame of 300 columns and offset 10
        // covers 510 to 809, and 505 falls into the gap. Where tiles overlap, the earlier one
        // wins.
        start = geometry::roundToInt(frame->m_geometry.tileOffsetAlong) + end;
        if (holds(frame, start))
            return static_cast<int>(i);
        end = start + (sideBySide ? frame->getColumns() : frame->getRows());
    }
    return -2;
}

// The width about which mirroring reflects, at zoom 1. Only side by side frames widen it; the
// other layouts keep this record's columns.
double ImageInfo::tiledWidth() const {
    int width = getColumns();
    if (m_geometry.tileLayout == 1)
        for (const ImageInfo* frame : m_frames)
            width += frame->getColumns();
    return width;
}

// Reflects x about the width at the current zoom, so the point must already be in that scale.
// Applying it twice leads back to the same place, apart from rounding.
platform::gfx::Point ImageInfo::mirrorPoint(platform::gfx::Point point) const {
    if (m_view.mirrored)
        point.x = geometry::roundToInt(tiledWidth() * getZoom(false) - point.x);
    return point;
}

platform::gfx::Rect ImageInfo::mirrorRect(const platform::gfx::Rect& rect) const {
    if (!m_view.mirrored)
        return rect;
    const std::int32_t width = rect.right - rect.left;
    platform::gfx::Rect mirrored = rect;
    // The old right edge becomes the new left one: in a width of 1000, a span of 100 to 300 moves
    // to 700 to 900. Only the position is rounded, so the width is kept exactly.
    mirrored.left = geometry::roundToInt(tiledWidth() * getZoom(false)) - rect.right;
    mirrored.right = mirrored.left + width;
    return mirrored;
}

void ImageInfo::mapPointToZoom(double fromZoom, double& x, double& y) const {
    // Reflection comes first and uses fromZoom, the scale x is still in. For 1000 columns going
    // from zoom 0.5 to 2, x = 100 becomes 500 - 100 = 400 and then 1600.
    if (m_view.mirrored)
        x = tiledWidth() * fromZoom - x;
    const double zoom = getZoom(false);
    // Within the tolerance the coordinates pass through unscaled, which avoids tiny shifts between
    // nearly equal zooms. A fromZoom that is not positive also skips the scaling, because it
    // cannot be divided by.
    if (fromZoom > 0 && std::fabs(zoom - fromZoom) > kZoomTolerance) {
        x *= zoom / fromZoom;
        y *= zoom / fromZoom;
    }
}

platform::gfx::Point ImageInfo::mapPointToZoom(double fromZoom, platform::gfx::Point point) const {
    double x = point.x;
    double y = point.y;
    mapPointToZoom(fromZoom, x, y);
    return {geometry::roundToInt(x), geometry::roundToInt(y)};
}

// Works in double throughout and rounds once at the end, so mirroring and scaling do not add up
// their rounding errors.
platform::gfx::Rect ImageInfo::mapRectToZoom(double fromZoom, const platform::gfx::Rect& rect) const {
    double left = rect.left;
    double top = rect.top;
    double right = rect.right;
    double bottom = rect.bottom;
    if (m_view.mirrored) {
        const double width = right - left;
        left = tiledWidth() * fromZoom - right;
        right = left + width;
    }
    const double zoom = getZoom(false);
    if (fromZoom > 0 && std::fabs(zoom - fromZoom) > kZoomTolerance) {
        const double scale = zoom / fromZoom;
        left *= scale;
        top *= scale;
        right *= scale;
        bottom *= scale;
    }
    platform::gfx::Rect mapped;
    mapped.left = geometry::roundToInt(left);
    mapped.top = geometry::roundToInt(top);
    // The size is rounded by itself and added to the rounded corner, so it does not vary with
    // position. At scale 1.2, 2 to 4 becomes 2.4 to 4.8; the size 2.4 rounds to 2 and gives 2 to
    // 4, where rounding both edges would give 2 to 5.
    mapped.right = mapped.left + geometry::roundToInt(right - left);
    mapped.bottom = mapped.top + geometry::roundToInt(bottom - top);
    return mapped;
}

// An offset is a difference between points, so mirroring only changes the sign of dx and needs no
// image width. Unlike the point mapping it has no tolerance: even small zoom differences are
// scaled.
void ImageInfo::mapOffsetToZoom(double fromZoom, int& dx, int& dy) const {
    const double scale = fromZoom > 0 ? getZoom(false) / fromZoom : 1.0;
    // Mirrored before rounding: rounding is symmetric, and negating the clamped int could
    // overflow at the bottom of the range.
    const double mirror = m_view.mirrored ? -1.0 : 1.0;
    dx = geometry::roundToInt(dx * scale * mirror);
    dy = geometry::roundToInt(dy * scale);
}

// Divides by the given zoom only and uses no record state, so mirroring is not undone here. A zoom
// of 0 returns the input unchanged.
platform::gfx::Point ImageInfo::unzoomPoint(double zoom, platform::gfx::Point point) {
    if (zoom == 0)
        return point;
    return {geometry::roundToInt(point.x / zoom), geometry::roundToInt(point.y / zoom)};
}

platform::gfx::Rect ImageInfo::unzoomRect(double zoom, const platform::gfx::Rect& rect) {
    if (zoom == 0)
        return rect;
    return {geometry::roundToInt(rect.left / zoom), geometry::roundToInt(rect.top / zoom),
            geometry::roundToInt(rect.right / zoom), geometry::roundToInt(rect.bottom / zoom)};
}

bool ImageInfo::toggleFlip() {
    return setRotation(m_view.rotation, !m_view.mirrored);
}

bool ImageInfo::flipVertical() {
    // A top to bottom flip equals a half turn combined with a left to right mirroring. The sum is
    // wrapped, so 270 + 180 = 450 becomes 90.
    return setRotation(normalizeAngle(m_view.rotation + 180), !m_view.mirrored);
}

double ImageInfo::getSliceLocation() const {
    if (m_sliceOverride)
        return m_sliceLocationOverride;
    const ImageHeader* header = getHeader();
    return header ? header->sliceLocation : 0;
}

// The override wins over everything, including the magnification and the sum over frames.
// Otherwise the header text is parsed, and text without a leading number counts as 0.
double ImageInfo::getSliceThickness(bool byMagnification, bool single) const {
    if (m_sliceOverride)
        return m_sliceThicknessOverride;
    const ImageHeader* header = getHeader();
    if (!header)
        return 0;
    double thickness = std::atof(header->sliceThickness.c_str());
    if (byMagnification && header->magnification != 0)
        thickness /= header->magnification;
    // In layout 3 the frames add to the thickness: 5.0 with two frames of 5.0 gives 15.0. Each
    // frame applies its own override and magnification.
    if (m_geometry.tileLayout == 3 && !single)
        for (const ImageInfo* frame : m_frames)
            thickness += frame->getSliceThickness(byMagnification, false);
    return thickness;
}

// Hands out the header text as it stands, so the override and the magnification that
// getSliceThickness honours have no effect here.
std::string ImageInfo::getSliceThicknessText() const {
    const ImageHeader* header = getHeader();
    return header ? header->sliceThickness : std::string("0.0");
}

dPoint ImageInfo::getRowDirection() const {
    const ImageHeader* header = getHeader();
    return header ? dPoint(header->rowDirection[0], header->rowDirection[1], header->rowDirection[2])
                  : dPoint();
}

dPoint ImageInfo::getColumnDirection() const {
    const ImageHeader* header = getHeader();
    return header ? dPoint(header->columnDirection[0], header->columnDirection[1], header->columnDirection[2])
                  : dPoint();
}

// Without a valid position the result is a default point, which does not tell the caller that the
// position is missing. raw skips only the offset, not the validity check.
dPoint ImageInfo::getImagePosition(bool raw) const {
    const ImageHeader* header = getHeader();
    if (!header || !header->positionValid)
        return {};
    dPoint position(header->position[0], header->position[1], header->position[2]);
    if (!raw && header->positionOffsetValid) {
        position.x -= header->positionOffset[0];
        position.y -= header->positionOffset[1];
        position.z -= header->positionOffset[2];
    }
    return position;
}

int ImageInfo::getPlaneKind() const {
    const ImageHeader* header = getHeader();
    return header ? header->getPlaneKind() : 0;
}

int ImageInfo::getOrientationCodeRow() const {
    const ImageHeader* header = getHeader();
    return header ? header->rowCode : 0;
}

int ImageInfo::getOrientationCodeColumn() const {
    const ImageHeader* header = getHeader();
    return header ? header->columnCode : 0;
}

int ImageInfo::getPatientOrientationCode(int side, bool leftRightOnly) const {
    const ImageHeader* header = getHeader();
    if (!header || !header->edgeLabelsValid || side < 0 || side > 3)
        return 0;
    int rotation = m_view.rotation;
    // Mirroring reverses the sense of rotation and exchanges sides 2 and 3. At rotation 90, side 2
    // becomes side 3 at rotation 270, and the table below gives edge 1.
    if (m_view.mirrored) {
        rotation = normalizeAngle(-rotation);
        if (side >= 2)
            side = side == 2 ? 3 : 2;
    }
    // The unrotated edge each view side shows, by quarter turn.
    static constexpr int kEdge[4][4] = {{0, 1, 2, 3}, {2, 3, 1, 0}, {1, 0, 3, 2}, {3, 2, 0, 1}};
    // Rounds to the nearest quarter turn: 50 gives 95 / 90 = 1, and 330 wraps to 15 and gives 0.
    // The rotation must not be negative, or the index could leave the table.
    const int quarter = ((rotation + 45) % 360) / 90;
    const int edge = kEdge[quarter][side];
    if (leftRightOnly && edge < 2)
        return 0;
    return header->edgeLabels[edge];
}

int ImageInfo::getRegionSpatialFormat(platform::gfx::Point point) const {
    const UltrasoundRegion* region = regionAt(point.x, point.y);
    return region ? region->spatialFormat : 0;
}

// Right and bottom borders are excluded, and the first match wins where regions overlap. The
// pointer refers into m_ultrasoundRegions and holds only while that list is unchanged.
const UltrasoundRegion* ImageInfo::regionAt(int x, int y) const {
    for (const UltrasoundRegion& region : m_ultrasoundRegions)
        if (x >= region.x0 && x < region.x1 && y >= region.y0 && y < region.y1)
            return &region;
    return nullptr;
}

// Sets the calibrated spacing, which getAltPixelSpacingX and getAltPixelSpacingY read, from the
// region under the point. Without regions or a header nothing changes and the result is false.
// Outside every region the calibration is cleared and the result is true.
bool ImageInfo::doEchoCalibration(int x, int y, const std::string& kind, LogWriter* log) {
    ImageHeader* header = activeHeader();
    if (m_ultrasoundRegions.empty() || !header)
        return false;
    const UltrasoundRegion* region = regionAt(x, y);
    if (!region) {
        header->calibratedSpacingX = 0;
        header->calibratedSpacingY = 0;
        return true;
    }
    // Per kind letter: which scales the measurement takes and the label of its log line.
    enum Scale { kNone, kSpacing, kTime, kVelocity, kTimeVelocity };
    struct Kind {
        char letter;
        Scale scale;
        unsigned message; // 0: the fixed text
    };
    static constexpr Kind kKinds[] = {
        {'I', kSpacing, 3013},      {'J', kTime, 3014},      {'K', kVelocity, 3015},
        {'L', kTimeVelocity, 3016}, {'M', kNone, 3017},      {'N', kNone, 3018},
        {'O', kTimeVelocity, 3019}, {'P', kTimeVelocity, 0}, {'Q', kNone, 3020},
    };
    double dx = 0;
    double dy = 0;
    std::string label;
    for (const Kind& k : kKinds) {
        // The kind must be exactly one letter of the table. Anything else matches no row and
        // leaves both scales at 0.
        if (kind.size() != 1 || kind[0] != k.letter)
            continue;
        label = k.message ? util::getMessage(k.message) : std::string("doEchoCalibration : E/A");
        Scale scale = k.scale;
        // End-diastolic, end-systolic and perimeter measure distances, except on a region
        // whose spatial format is 2 (M-mode).
        if (scale == kNone && region->spatialFormat != 2)
            scale = kSpacing;
        switch (scale) {
        case kSpacing:
            dx = region->spacingX;
            dy = region->spacingY;
            break;
        case kTime:
            dx = dy = region->secondsPerPixel;
            break;
        case kVelocity:
            dx = dy = region->velocityPerPixel;
            break;
        case kTimeVelocity:
            dx = region->secondsPerPixel;
            dy = region->velocityPerPixel;
            break;
        case kNone:
            break;
        }
    }
    if (log) {
        char line[512];
        std::snprintf(line, sizeof line, "%s(%f, %f) : Region(%d, %d, %d, %d)", label.c_str(), dx, dy,
                      region->x0, region->y0, region->x1, region->y1);
        log->write(LOG_DEBUG, line);
    }
    // Written even when the scales are 0, so a failed calibration also removes the previous one.
    // The result is true only when both axes received a usable scale.
    header->calibratedSpacingX = dx;
    header->calibratedSpacingY = dy;
    return std::fabs(dx) >= kEpsilon && std::fabs(dy) >= kEpsilon;
}

// Falls back to the attribute header when file header mode is set but no file header is present.
// The result can be null.
ImageHeader* ImageInfo::activeHeader() {
    if (m_headerMode == kFileHeaderMode && m_fileHeader)
        return m_fileHeader.get();
    return m_attributeHeader.get();
}

// Draws either bitmaps or pixel images, decided by whether this record has a bitmap; maximum and
// highQuality matter only for pixel images. Tiles get equal shares of the target whatever their
// own extents: a width of 900 for three tiles gives a step of 300 and offsets 0, 300 and 600.
bool ImageInfo::drawBitmap(platform::gfx::Dc* dc, int width, int height, int maximum, bool highQuality) {
    const bool tiled = m_geometry.tileLayout == 1 || m_geometry.tileLayout == 2;
    const bool sideBySide = m_geometry.tileLayout == 1;
    const int tiles = static_cast<int>(m_frames.size()) + 1;
    const int step =
        tiled ? geometry::roundToInt(static_cast<double>(sideBySide ? width : height) / tiles) : 0;
    const int tileWidth = tiled && sideBySide ? step : width;
    const int tileHeight = tiled && !sideBySide ? step : height;
    bool result = false;
    if (m_bitmap) {
        if (!tiled)
            return m_ownsBitmap ? m_bitmap->drawFit(dc, 0, 0, width, height, 0)
                                : m_bitmap->drawCenter(dc, 0, 0, width, height, 0);
        // Index -1 draws this record, so i + 1 is the tile's place. Tiles without a bitmap are
        // skipped, and the result is that of the last one drawn.
        for (int i = -1; i < tiles - 1; ++i) {
            const ImageInfo* record = tileRecord(i);
            const int offset = (i + 1) * step;
            if (record->m_bitmap)
                result = record->m_bitmap->drawFit(dc, sideBySide ? offset : 0, sideBySide ? 0 : offset,
                                                   tileWidth, tileHeight, 0);
        }
        return result;
    }
    // An untiled record makes a single pass with i = -1 and offset 0. One drawn tile is enough for
    // a true result.
    for (int i = -1; i < (tiled ? tiles - 1 : 0); ++i) {
        const ImageInfo* record = tileRecord(i);
        const int offset = (i + 1) * step;
        if (!record->m_pixelImage)
            continue;
        record->m_pixelImage->drawToDC(dc, sideBySide ? offset : 0, tiled && !sideBySide ? offset : 0,
                                       tileWidth, tileHeight, maximum, highQuality);
        result = true;
    }
    return result;
}
