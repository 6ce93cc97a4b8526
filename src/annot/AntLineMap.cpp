/*
 * Samples pixel values along a line and draws them as a graph in a box over the image. The line
 * lives in m_segment and the box in m_graphRect, and both stay as stored during a drag: getLine()
 * and getGraphRect() work out the dragged shapes, and endDrag() writes them back. Changes to the
 * line clear m_sampled, and the next draw() then calls sample(), which fills m_samples tile by
 * tile. The box is kept unturned, so pointer positions meant for it are first taken through
 * flipRotatePoint().
 */
#include "annot/AntLineMap.h"

#include <algorithm>
#include <cstdint>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "core/text/Numbers.h"
#include "image/ValueStatistics.h"
#include "image/ZubImage.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;
using geometry::truncateToInt;

namespace {

constexpr const char* kStressKey = "STRESS";
constexpr const char* kGraphKey = "GRAPH";
/// The body of the graph box: the body of part 1.
constexpr int kBoxBodyCode = makeHandleCode(handle::kBody, 1);
/// Tile layouts: frames side by side, frames stacked.
constexpr int kTilesAcross = 1;
constexpr int kTilesDown = 2;
/// The default box in tenths of the image width: left, top, right, bottom.
constexpr int kDefaultBox[4] = {5, 7, 9, 9};
/// Samples are one image pixel apart.
constexpr double kSampleStep = 1.0;

// The 64-bit offsets make each sum run in 64 bits, so a box near the limits of int is clamped and
// does not wrap round.
gfx::Rect offsetRect(const gfx::Rect& box, std::int64_t dx, std::int64_t dy) {
    return {geometry::clampToInt(box.left + dx), geometry::clampToInt(box.top + dy),
            geometry::clampToInt(box.right + dx), geometry::clampToInt(box.bottom + dy)};
}

} // namespace

// The factor goes only to the base copy, so the box keeps the size it has in the source. The
// samples are not taken over; the cleared flag makes the next draw read them anew.
void AntLineMap::copy(const AntLineMap& source, double factor, double dx, double dy) {
    AntLine::copy(source, factor, dx, dy);
    m_stressMarker = source.m_stressMarker;
    m_stress = source.m_stress;
    m_graphRect = source.m_graphRect;
    if (dx != 0 || dy != 0) {
        // The shift arrives in image pixels and the box is in stored units, so it is converted
        // before it is added.
        const gfx::Point delta = toStoredPoint(dx, dy);
        m_graphRect = offsetRect(m_graphRect, delta.x, delta.y);
    }
    m_sampled = false;
}

void AntLineMap::setStress(double stress) {
    m_stress = stress;
    // A stress of 0.25 marks a place, while 0, 1 and values beyond them do not, although m_stress
    // keeps them.
    m_stressMarker = stress > 0 && stress < 1;
}

LineSegment AntLineMap::getLine() const {
    // The box body carries part 1; only the line's own handles move the line.
    const int kind = m_dragKind == kBoxBodyCode ? handle::kNone : handleKind(m_dragKind);
    return annot::internal::applyDrag(m_segment, kind, m_dragSegment.firstEnd(), m_dragSegment.secondEnd());
}

// A body drag moves the box by the way from the grab point to the current point: from (10, 10) to
// (15, 30) it shifts by 5 and 20. Every other handle code goes to moveCorner(), including those of
// the line.
gfx::Rect AntLineMap::getGraphRect() const {
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    if (m_dragKind == kBoxBodyCode)
        return offsetRect(m_graphRect, current.x - start.x, current.y - start.y);
    return moveCorner(m_graphRect, m_dragKind, current);
}

// Persistence.

void AntLineMap::saveIni(IniFile& ini, const std::string& section) const {
    AntLine::saveIni(ini, section);
    // A stress that marks nothing is not written. When the section has no such key, loadIni()
    // reads it back as 0.
    if (m_stressMarker) {
        ini.setDouble(section, kStressKey, m_stress);
    }
    ini.setRect(section, kGraphKey, m_graphRect);
}

bool AntLineMap::loadIni(IniFile& ini, const std::string& section) {
    if (!AntLine::loadIni(ini, section)) {
        return false;
    }
    // Reading goes through setStress() so that the marker flag always agrees with the loaded
    // value.
    setStress(util::readLeadingNumber<double>(ini.getValue(section, kStressKey, "0")));
    m_graphRect = ini.getRect(section, kGraphKey, {0, 0, 0, 0});
    m_sampled = false;
    return true;
}

void AntLineMap::writeXml(ZubStream& stream) const {
    AntLine::writeXml(stream);
    if (m_stressMarker) {
        stream.writeXmlDouble("stress", m_stress);
    }
    stream.writeXmlRect("graph", m_graphRect);
}

// Creation and dragging.

void AntLineMap::beginCreate(ImageInfo* image, gfx::Point point, int, int) {
    m_segment = LineSegment(point, point);
    int tenth = 0;
    if (image) {
        const double magnification = image->getMagnificationFactor();
        // Dividing by the magnification turns the image size back into unmagnified pixels; a
        // magnification of 0 counts as 1.
        const double width = image->getImageSize(false).cx / (magnification != 0 ? magnification : 1.0);
        tenth = truncateToInt(width) / 10;
    }
    // The tenth of the width serves both directions. A width of 512 gives a tenth of 51 and the
    // box 255, 357, 459, 459 before scaling. Without an image the tenth is 0 and the box shrinks
    // to a point at the origin.
    m_graphRect = scaleRect(
        {kDefaultBox[0] * tenth, kDefaultBox[1] * tenth, kDefaultBox[2] * tenth, kDefaultBox[3] * tenth},
        getScaleRate());
    m_sampled = false;
}

void AntLineMap::dragCreate(ImageInfo*, gfx::Point point, int) {
    const gfx::Point end = platform::desktop::keyState().shiftHeld()
                               ? constrainPointRotated(m_segment.firstEnd(), point, false)
                               : point;
    m_segment.x2 = end.x;
    m_segment.y2 = end.y;
    m_sampled = false;
}

// The final point is applied first, so the validity test sees the finished line. An invalid line
// returns 0 before the centre is set.
int AntLineMap::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (!m_segment.isValid()) {
        return 0;
    }
    setCenterToMiddle();
    return 2;
}

bool AntLineMap::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // One rate is taken before anything changes and applied to both shapes, which keeps line and
    // box in the same units.
    const double a = getDisplayRate(image);
    m_segment.scale(a);
    m_graphRect = scaleRect(m_graphRect, a);
    // The flag comes from hitTest(), so that has to run before a drag starts. drag() converts its
    // points by the same flag, which keeps the start and current points in one coordinate system.
    if (m_boxGrabbed) {
        point = flipRotatePoint(point, image);
    }
    if (!AntObject::beginDrag(image, point, handleCode)) {
        return false;
    }
    // For an end handle the drag starts at the opposite end, the one that stays put, and not where
    // the pointer went down.
    if (handleCode == handle::kFirstEnd) {
        setDragStart(m_segment.secondEnd());
    } else if (handleCode == handle::kSecondEnd) {
        setDragStart(m_segment.firstEnd());
    }
    return true;
}

void AntLineMap::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, m_boxGrabbed ? flipRotatePoint(point, image) : point);
    m_sampled = false;
}

bool AntLineMap::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // Both shapes are read while the drag is still in force and only then stored. Calling
    // getLine() again between the store and the base class's endDrag() would apply the same drag a
    // second time.
    const LineSegment line = getLine();
    const gfx::Rect box = getGraphRect();
    m_segment = line;
    m_graphRect = box;
    setCenterToMiddle();
    return AntObject::endDrag(image, point);
}

int AntLineMap::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    // The line is tested before the box, so it wins where the two overlap.
    switch (getLine().hitTest(point, kHitTolerance)) {
    case 2:
        return handle::kFirstEnd;
    case 3:
        return handle::kSecondEnd;
    case 1:
        return handle::kBody;
    default:
        break;
    }
    m_boxGrabbed = false;
    const gfx::Point q = flipRotatePoint(point, image);
    const gfx::Rect box = getGraphRect();
    // Corners come before the body because they lie on its edge and would otherwise be hard to
    // grab.
    if (const int corner = hitTestCorners(box, q); isCornerHandle(corner)) {
        m_boxGrabbed = true;
        return corner;
    }
    // The right and bottom edges do not belong to the body: in a box from 0 to 10, x = 9 hits and
    // x = 10 does not.
    if (q.x >= box.left && q.x < box.right && q.y >= box.top && q.y < box.bottom) {
        m_boxGrabbed = true;
        return kBoxBodyCode;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Sampling.

LineSegment AntLineMap::lineInPixels(const ImageInfo& image) const {
    // With a magnification of 1, a JSCALE of 0.5 and a rate of 4, the factor is 2 and f is 0.5, so
    // a stored x of 200 becomes pixel 100. A JSCALE of 0 makes the factor 1 and leaves the
    // magnification out; a rate of 0 counts as 1.
    const double jscale = getJScale();
    const double factor = jscale != 0 ? image.getMagnificationFactor() / jscale : 1.0;
    const double f = factor / (m_rate != 0 ? m_rate : 1.0);
    const LineSegment line = getLine();
    return LineSegment(roundToInt(line.x1 * f), roundToInt(line.y1 * f), roundToInt(line.x2 * f),
                       roundToInt(line.y2 * f));
}

void AntLineMap::sampleFrame(const ImageInfo& frame, const LineSegment& line) {
    if (ZubImage* pixels = frame.getPixelImage(); pixels && line.isValid()) {
        pixels->sampleLineProfile(m_samples, m_sampleSum, line.firstEnd(), line.secondEnd(), kSampleStep);
    }
}

void AntLineMap::sample(ImageInfo* image) {
    m_samples.clear();
    m_sampleSum = 0;
    // The flag is set before the early returns, so a missing image or an invalid line gives an
    // empty result that draw() does not try to sample again until something clears the flag.
    m_sampled = true;
    if (!image) {
        return;
    }
    const LineSegment line = lineInPixels(*image);
    if (!line.isValid()) {
        return;
    }
    // The image itself is the first tile and its further frames follow in order, which the running
    // offset below depends on.
    std::vector<const ImageInfo*> tiles = {image};
    tiles.insert(tiles.end(), image->getFrames().begin(), image->getFrames().end());
    const int layout = image->getTileLayout();
    std::int64_t along = 0;
    for (const ImageInfo* tile : tiles) {
        const ZubImage* pixels = tile ? tile->getPixelImage() : nullptr;
        if (!pixels) {
            continue;
        }
        // The line is moved into the tile's own pixel coordinates. With two frames of 512 columns
        // side by side, a line from x = 400 to 600 is passed unchanged to the first and as -112 to
        // 88 to the second. In other layouts each tile gets the line unshifted.
        LineSegment shifted = line;
        const std::int64_t across = roundToInt(tile->getTileOffsetAcross());
        if (layout == kTilesAcross) {
            shifted =
                LineSegment(geometry::clampToInt(line.x1 - along), geometry::clampToInt(line.y1 - across),
                            geometry::clampToInt(line.x2 - along), geometry::clampToInt(line.y2 - across));
            along += pixels->width();
        } else if (layout == kTilesDown) {
            shifted =
                LineSegment(geometry::clampToInt(line.x1 - across), geometry::clampToInt(line.y1 - along),
                            geometry::clampToInt(line.x2 - across), geometry::clampToInt(line.y2 - along));
            along += pixels->height();
        }
        sampleFrame(*tile, shifted);
    }
}

// Drawing.

std::vector<gfx::Point> AntLineMap::graphPoints(const gfx::Rect& box) const {
    // There must be at least one sample, since the mean divides by n; draw() returns before this
    // call when there is none.
    const std::size_t n = m_samples.size();
    double largest = 0, smallest = 0, deviation = 0;
    calcMaxMinStdDev(m_samples, m_sampleSum / static_cast<double>(n), largest, smallest, deviation);
    // A flat profile would give a range of 0; using 1 avoids the division by zero and puts all
    // points on the bottom edge.
    const double range = largest == smallest ? 1.0 : largest - smallest;
    const std::int64_t w = std::int64_t{box.right} - box.left, h = std::int64_t{box.bottom} - box.top;
    std::vector<gfx::Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by n never reaches the right edge, so the last point is pinned to it: four
        // samples in a width of 100 land at 0, 25, 50 and 100.
        const int x = i + 1 == n ? box.right
                                 : geometry::clampToInt(box.left + static_cast<std::int64_t>(i) * w /
                                                                       static_cast<std::int64_t>(n));
        // View coordinates grow downwards, so heights are taken off the bottom. With values from
        // 10 to 30 and a height of 50, a value of 20 lies 25 above it.
        const int y = truncateToInt(box.bottom - std::trunc((m_samples[i] - smallest) * double(h) / range));
        points.push_back({x, y});
    }
    return points;
}

void AntLineMap::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                      bool handles, int, int) {
    int angle = 0;
    gfx::Point centre;
    const LineSegment view = viewLine(image, angle, centre);
    drawLine(antiAlias, dc, view, handles, m_color, 1, m_drawType, getContrastColor(), 0, angle, centre);
    if (m_stressMarker) {
        // The cross lies the stress fraction of the way from the first end: x from 100 to 200 at
        // 0.25 gives 125. Subtracting as doubles avoids integer overflow.
        const gfx::Point at{view.x1 - truncateToInt((double(view.x1) - view.x2) * m_stress),
                            view.y1 - truncateToInt((double(view.y1) - view.y2) * m_stress)};
        drawPointMark(antiAlias, dc, at, getMarkSize(), handles, m_color, 1, m_drawType, getContrastColor(),
                      angle, centre);
    }
    if (!m_sampled) {
        sample(image);
    }
    // Without samples the line and its cross are already drawn, but the graph and its box are left
    // out.
    if (m_samples.empty()) {
        return;
    }
    gfx::Rect box = toZoomBox(image, getGraphRect());
    const int width = box.right - box.left;
    if (image && image->isMirrored()) {
        // The box is reflected across the zoomed image width: at zoom 1 with 512 columns, 100 to
        // 200 becomes 312 to 412. The width was taken beforehand because both edges change here.
        box.right = truncateToInt(image->getZoom(false) * image->getColumns() - box.left);
        box.left = box.right - width;
    }
    if (m_stressMarker) {
        const int x = truncateToInt(width * m_stress) + box.left;
        drawDottedLine(dc, LineSegment(x, box.top, x, box.bottom), m_color, 1, 0, {});
    }
    drawPolygon(antiAlias, dc, graphPoints(box), false, false, m_color, 1, m_drawType, getContrastColor(), 0,
                0, {});
    drawRect(antiAlias, dc, box, handles, m_color, 1, m_drawType, false, getContrastColor(), 0, {});
}
