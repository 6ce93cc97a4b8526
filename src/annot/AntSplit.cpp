/*
 * Draws a line between two points with m_split marks that cut it into m_split + 1 equal parts, and
 * handles its storage, creation and dragging. The points are kept in units of the zoom m_rate and
 * are scaled when it changes. While a drag runs the stored points stay put: getPoint adds the
 * gesture for drawing and hit tests, and endDrag stores its answer. The INI form holds just the
 * count of marks; snapPoint and draw work out their places with the same pointAt call.
 */
#include "annot/AntSplit.h"

#include <algorithm>
#include <vector>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/internal/LinePairs.h"
#include "core/files/LogWriter.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using annot::internal::kVertexHandle;

namespace {

constexpr const char* kAntSplitStartKey = "START";
constexpr const char* kAntSplitEndKey = "END";
constexpr const char* kAntSplitSplitKey = "SPLIT";
/// How near the first point a click hits while the second is not placed yet.
constexpr double kFirstPointReach = 1.0;

} // namespace

void AntSplit::copy(const AntSplit& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_points[0] = source.m_points[0];
    m_points[1] = source.m_points[1];
    // The count is part of the figure: a copied image keeps its divisions.
    m_split = source.m_split;
    if (dx != 0 || dy != 0) {
        // The offset is converted once and added to both points, so the line keeps its length and
        // direction. The sums are 64-bit and clamped, since int overflow is undefined.
        const gfx::Point delta = toStoredPoint(dx, dy);
        for (gfx::Point& p : m_points) {
            p = {geometry::clampToInt(std::int64_t{p.x} + delta.x),
                 geometry::clampToInt(std::int64_t{p.y} + delta.y)};
        }
    }
    updateCenter();
}

// Caps the count at the top only. Zero or less is kept, and the loops that start at 1 then place
// no marks.
void AntSplit::setSplit(int split) {
    m_split = std::min(split, kMaxSplit);
}

// The points must already be in units of the given zoom; nothing is scaled here.
void AntSplit::setPoints(gfx::Point first, gfx::Point second, double zoom) {
    m_points[0] = first;
    m_points[1] = second;
    m_rate = zoom;
    updateCenter();
}

void AntSplit::updateCenter() {
    setCenter(LineSegment(m_points[0], m_points[1]).getCenter());
}

gfx::Point AntSplit::getPoint(int index) const {
    const int i = index == 0 ? 0 : 1;
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    // A body drag shifts both ends by the pointer's way: from (10,10) to (15,8), an end at
    // (100,40) becomes (105,38).
    if (m_dragKind == handle::kBody) {
        return {geometry::clampToInt(std::int64_t{m_points[i].x} + current.x - start.x),
                geometry::clampToInt(std::int64_t{m_points[i].y} + current.y - start.y)};
    }
    // A picked end jumps to the pointer itself; the other end falls through to its stored value.
    if (handleKind(m_dragKind) == kVertexHandle && static_cast<int>(handlePart(m_dragKind)) == i) {
        return current;
    }
    return m_points[i];
}

// Persistence.

void AntSplit::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, kAntSplitStartKey, m_points[0]);
    ini.setPoint(section, kAntSplitEndKey, m_points[1]);
    ini.setInt(section, kAntSplitSplitKey, m_split);
}

bool AntSplit::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    m_points[0] = ini.getPoint(section, kAntSplitStartKey, {0, 0});
    m_points[1] = ini.getPoint(section, kAntSplitEndKey, {0, 0});
    // A missing key means one mark, in the middle.
    const int split = ini.getInt(section, kAntSplitSplitKey, 1);
    setSplit(split);
    // A difference means that setSplit lowered the count; both numbers are logged if there is a
    // logger.
    if (split != m_split) {
        if (LogWriter* log = IniFile::logger()) {
            log->write(LOG_WARNING,
                       "[" + section + "] SPLIT " + std::to_string(split) + " read as " +
                           std::to_string(m_split),
                       "AntSplit");
        }
    }
    updateCenter();
    return true;
}

void AntSplit::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("start", m_points[0]);
    stream.writeXmlPoint("end", m_points[1]);
    if (m_split > 1) {
        stream.writeXmlInt("split", m_split);
    }
}

void AntSplit::writeGraphic(SFElementSet& set) const {
    addPointGraphic(set, m_points[0].x, m_points[0].y);
    addPointGraphic(set, m_points[1].x, m_points[1].y);
    // Summed in 64-bit, since two large coordinates can exceed int. The half is cut toward zero,
    // so 3 and 8 give 5.
    const gfx::Point mid{static_cast<int>((std::int64_t{m_points[0].x} + m_points[1].x) / 2),
                         static_cast<int>((std::int64_t{m_points[0].y} + m_points[1].y) / 2)};
    addPointGraphic(set, mid.x, mid.y);
}

// Creation and dragging.

void AntSplit::onZoomChanged(ImageInfo* image) {
    // Read before the base call, which may replace m_rate. Going from 1 to 2 takes (100,50) to
    // (200,100).
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    // An old rate of 0 gives no ratio to scale by, and an unchanged one needs no scaling.
    if (before != 0 && m_rate != before) {
        for (gfx::Point& p : m_points) {
            p = scalePoint(p, m_rate / before);
        }
    }
}

void AntSplit::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    if (step != 0 && step != 1) {
        return;
    }
    // The zoom may change between the two clicks; rescaling first brings the point already placed
    // into the units of the new one.
    onZoomChanged(image);
    m_points[step] = point;
}

void AntSplit::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step == 0 || step == 1) {
        m_points[step] = point;
    }
}

// Returns 1 when the second point is still to come, 0 when both ends coincide after division by
// the rate, and 2 when the line is complete and its centre set.
int AntSplit::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (step == 0) {
        return 1;
    }
    if (divideByRate(m_points[0]) == divideByRate(m_points[1])) {
        return 0;
    }
    updateCenter();
    return 2;
}

bool AntSplit::finishCreate(gfx::Point) {
    m_points[0] = m_points[1] = {0, 0};
    setCenter(gfx::Point{0, 0});
    return true;
}

bool AntSplit::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // getPoint mixes stored ends with pointer positions, so the ends must be in display units
    // before the drag starts.
    const double a = getDisplayRate(image);
    for (gfx::Point& p : m_points) {
        p = scalePoint(p, a);
    }
    return AntObject::beginDrag(image, point, handleCode);
}

bool AntSplit::endDrag(ImageInfo* image, gfx::Point point) {
    // Records the release point, which getPoint reads below.
    AntObject::drag(image, point);
    if (m_dragKind == handle::kBody) {
        const gfx::Point first = getPoint(0), second = getPoint(1);
        m_points[0] = first;
        m_points[1] = second;
    } else {
        const int p = handlePart(m_dragKind) == 0 ? 0 : 1;
        m_points[p] = getPoint(p);
    }
    // Works from the stored ends; getPoint would add a body drag a second time at this stage.
    updateCenter();
    return AntObject::endDrag(image, point);
}

void AntSplit::mirror(int width) {
    // Brings the width to the units of the points: 512 at a scale rate of 2 gives 1024.
    const int w = geometry::roundToInt(width * getScaleRate());
    reflectPointsX(m_points, w);
    clearResultText();
    updateCenter();
    AntObject::mirror(width);
}

bool AntSplit::transform(double angle, double dx, double dy) {
    // The angle is absolute, so the points turn by the difference: from 30 to 45 is a turn of 15.
    const int turn = geometry::roundToInt(angle - getDegree());
    const gfx::Point delta = toStoredPoint(dx, dy);
    // The shift comes before the turn, so that the line turns about its new middle.
    offsetPoints(m_points, delta);
    updateCenter();
    const gfx::Point about = LineSegment(m_points[0], m_points[1]).getCenter();
    turnPoints(m_points, about, turn);
    setDegree(angle);
    return true;
}

// Tests.

int AntSplit::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const gfx::Point p = rotatePoint(point, true);
    if (step != 0) {
        // The segment answers 2 and 3 for its ends, which become parts 0 and 1, the numbers
        // getPoint compares with its index.
        switch (segmentInEffect().hitTest(p, kHitTolerance)) {
        case 2:
            return makeHandleCode(kVertexHandle, 0);
        case 3:
            return makeHandleCode(kVertexHandle, 1);
        case 1:
            return handle::kBody;
        default:
            break;
        }
    } else if (LineSegment(p, getPoint(0)).getLength() <= kFirstPointReach) {
        return handle::kBody;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntSplit::isInside(const gfx::Rect& area) const {
    // The two ends are enough: a rectangle is convex, so the line between them lies inside too.
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    return isInsidePolygon(getPoint(0), polygon) && isInsidePolygon(getPoint(1), polygon);
}

bool AntSplit::snapPoint(gfx::Point& point) const {
    const gfx::Point p = rotatePoint(point, true);
    const LineSegment line = segmentInEffect();
    // The ends come before the marks, and the first candidate within reach is taken even if a
    // later one is nearer.
    std::vector<gfx::Point> candidates = {line.firstEnd(), line.secondEnd()};
    for (int i = 1; i <= m_split; ++i) {
        // With 3 marks the line has 4 parts, so they lie at 1/4, 2/4 and 3/4.
        candidates.push_back(line.pointAt(i, m_split + 1));
    }
    for (const gfx::Point& c : candidates) {
        if (isNearPoint(p, c, kHitTolerance)) {
            point = rotatePoint(c, false);
            return true;
        }
    }
    return false;
}

// Drawing.

void AntSplit::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                    int resultMode, int step) {
    int halfSize = 0, markWidth = 1;
    annot::internal::markSize(image, halfSize, markWidth);
    const auto cross = [&](gfx::Point at, int angle, gfx::Point centre) {
        drawPointMark(antiAlias, dc, at, halfSize, false, m_color, markWidth, m_drawType, getContrastColor(),
                      angle, centre);
    };
    int angle = 0;
    gfx::Point centre;
    // The second point has no place yet in this step, so just the first is marked.
    if (step == 0) {
        cross(pointToView(getPoint(0), image, angle, centre), angle, centre);
        return;
    }
    const LineSegment view(rectToView(segmentInEffect().asRect(), image, angle, centre));
    annot::internal::drawGuideLine(dc, image, view, m_color, getLineWidth(image), angle, centre);
    // Divides the line after its conversion to the view, so the marks are evenly spaced on the
    // screen.
    for (int i = 1; i <= m_split; ++i) {
        cross(view.pointAt(i, m_split + 1), angle, centre);
    }
    // Result mode marks the ends with the same crosses as the divisions and leaves out the
    // handles.
    if (resultMode) {
        cross(view.firstEnd(), angle, centre);
        cross(view.secondEnd(), angle, centre);
    } else if (handles) {
        drawPointHandle(dc, view.firstEnd(), angle, centre);
        drawPointHandle(dc, view.secondEnd(), angle, centre);
    }
}
