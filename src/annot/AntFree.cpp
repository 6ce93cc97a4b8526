/*
 * Implements freehand outlines held as a list of points, open or closed, and the line, filled
 * area, region of interest, length and perimeter built on them. While the body or a corner is
 * dragged the stored points stay put: getPointsInEffect applies the pending move or stretch to a
 * copy for drawing and measuring, and endDrag stores that copy. The box in m_outerRect is kept
 * without its turn, so tests against it turn the pointer back first. Axes and results are cached,
 * dropped when the outline is edited and worked out again on demand. The perimeter works
 * differently: it reduces the outline to vertices and moves a single one in place.
 */
#include "annot/AntFree.h"

#include <algorithm>
#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/StraightLine.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"
#include "image/RegionUtil.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr int kAntFreeNumberDisplayMode = 4;
/// Traced points closer than this (rounded) to the last one are dropped.
constexpr int kThinning = 2;
/// The perimeter's vertices: one per this much of the outline's length.
constexpr int kVertexSpacing = 20;
constexpr int kFillOpacity = 70;
constexpr int kFreeRoiText = '+';
constexpr int kPerimeterText = 'Q';
constexpr int kFreeDistanceText = -1;

// Keys count from 1, so the point at index 0 is stored as "PT:1".
std::string pointKey(std::size_t n) {
    return "PT:" + std::to_string(n);
}

DoublePoint antFreeToDouble(gfx::Point p) {
    return {double(p.x), double(p.y)};
}

std::string modalityOf(const ImageInfo* image) {
    return image ? image->getAttribute(ImageAttribute::Modality) : std::string();
}

} // namespace

AntFree::AntFree(bool closed) : m_closed(closed) {}
AntFree::~AntFree() = default;

void AntFree::copy(const AntFree& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    if (&source != this)
        m_points = source.m_points;
    m_degree = source.m_degree;
    m_outerRect = source.m_outerRect;
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        // The centre becomes the mean of the shifted points, not the middle of the box: points at
        // x 0, 0 and 30 give 10, where the box would give 15.
        double mx = 0, my = 0;
        for (gfx::Point& p : m_points) {
            p = offsetPoint(p, d);
            mx += p.x, my += p.y;
        }
        if (!m_points.empty())
            setCenter(mx / double(m_points.size()), my / double(m_points.size()));
    }
    // Axes found for the earlier points must not survive the copy; clearing the flag lets
    // analyzeAxes run again.
    m_analyzed = false;
    m_axes.clear();
}

// Drops the box and the axes but leaves a measured result alone; clearResultText deals with that.
// An empty box is also a signal: getPointsInEffect rebuilds it once there are four points or more.
void AntFree::resetCache() {
    m_outerRect = {};
    m_analyzed = false;
    m_axes.clear();
}

// The classes that measure extend this override to invalidate their own result, so the calls made
// from the shared code here reach them too.
void AntFree::clearResultText() {
    AntObject::clearResultText();
    m_analyzed = false;
    m_axes.clear();
}

void AntFree::addPoint(gfx::Point point) {
    if (m_points.empty()) {
        m_points.push_back(point);
        // The box covers just the first point for now. Later points do not widen it; updateBounds
        // works out the real one when tracing ends.
        m_outerRect = {point.x, point.y, point.x, point.y};
        clearResultText();
    } else if (getDistance(point, m_points.back()) > kThinning) {
        // The distance is taken to the last kept point, not to the last mouse position, so slow
        // strokes still add up: moving by 1 at a time, the third step reaches 3 and is kept.
        m_points.push_back(point);
        clearResultText();
    }
}

// Finds the box in the outline's own unturned frame. The points are scaled to the display, turned
// back by m_degree about the zoom centre and enclosed; the box is then shifted so that turning it
// about its own middle puts it over the outline. Also sets the centre to that middle.
gfx::Rect AntFree::updateBounds(ImageInfo* image) {
    if (m_points.size() < 3) {
        m_outerRect = {};
        return m_outerRect;
    }
    const double s = getDisplayRate(image);
    DoublePoint c{0, 0};
    if (image) {
        double zx = 0, zy = 0, ox = 0, oy = 0;
        image->getZoomCenter(zx, zy, -1);
        image->getDrawOrigin(ox, oy, -1);
        c = {zx - ox, zy - oy};
    }
    double l = 0, t = 0, r = 0, b = 0;
    bool first = true;
    for (const gfx::Point& p : m_points) {
        const DoublePoint q = rotateDoublePoint({p.x * s, p.y * s}, c, -m_degree);
        if (first) {
            l = r = q.x, t = b = q.y, first = false;
        }
        l = std::min(l, q.x), r = std::max(r, q.x), t = std::min(t, q.y), b = std::max(b, q.y);
    }
    const DoublePoint m{(l + r) / 2, (t + b) / 2};
    const DoublePoint turned = rotateDoublePoint(m, c, m_degree);
    // The box was measured in a frame turned about c, but is later turned about its own middle, so
    // the middle has to move to its turned place. With c at 0,0 and a half turn, the box 0,0 to
    // 10,20 has its middle at 5,10, which turns to -5,-10; the shift is -10,-20 and the box
    // becomes -10,-20 to 0,0.
    const gfx::Point shift{roundToInt(turned.x - m.x), roundToInt(turned.y - m.y)};
    m_outerRect = offsetRect({roundToInt(l), roundToInt(t), roundToInt(r), roundToInt(b)}, shift);
    setCenter(turned);
    return m_outerRect;
}

// Returns a copy of the stored points with the pending drag applied: a body drag adds the distance
// moved, a corner drag stretches about the opposite corner, and other kinds leave the points as
// stored. Nothing is written to m_points, so it can be called on every repaint during a drag.
std::vector<gfx::Point> AntFree::getPointsInEffect(ImageInfo* image) {
    if (m_points.size() >= 4 && m_outerRect.isEmpty()) {
        updateBounds(image);
        if (m_outerRect.isEmpty())
            return m_points;
    }
    const int kind = handleKind(m_dragKind);
    // The first end is where the drag started and the second where it is now. For a corner,
    // beginDrag sets the start to the opposite corner, which is the fixed point of the stretch.
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    std::vector<gfx::Point> points = m_points;
    if (kind == handle::kBody) {
        for (gfx::Point& p : points)
            p = offsetPoint(p, {current.x - start.x, current.y - start.y});
    } else if (isCornerHandle(kind)) {
        const double w = double(m_outerRect.right) - m_outerRect.left,
                     h = double(m_outerRect.bottom) - m_outerRect.top;
        // A box without width or height has no scale to stretch by, and the division below would
        // fail.
        if (w == 0 || h == 0)
            return points;
        // The signs make the factor positive while the pointer stays on the grabbed corner's side.
        // With a width of 100, a right corner 150 from the anchor gives 150 * 1 / 100 = 1.5, and a
        // left corner gives -150 * -1 / 100 = 1.5. Pulling across the anchor makes the factor
        // negative and flips the outline.
        const int ox = kind == handle::kCornerX1Y1 || kind == handle::kCornerX1Y2 ? -1 : 1;
        const int oy = kind == handle::kCornerX1Y1 || kind == handle::kCornerX2Y1 ? -1 : 1;
        const DoublePoint a = antFreeToDouble(start);
        // Pointer and points are turned back about the anchor before scaling and forward again
        // afterwards, so the stretch follows the sides of the turned box instead of the screen
        // axes.
        const DoublePoint cTurned = rotateDoublePoint(antFreeToDouble(current), a, -m_degree);
        const double sx = (cTurned.x - a.x) * ox / w, sy = (cTurned.y - a.y) * oy / h;
        for (gfx::Point& p : points) {
            const DoublePoint q = rotateDoublePoint(antFreeToDouble(p), a, -m_degree);
            const DoublePoint scaled{a.x + (q.x - a.x) * sx, a.y + (q.y - a.y) * sy};
            const DoublePoint back = rotateDoublePoint(scaled, a, m_degree);
            p = {roundToInt(back.x), roundToInt(back.y)};
        }
    }
    return points;
}

void AntFree::analyzeAxes(ImageInfo*) {
    // Draw calls this on each repaint; the flag limits the work to once until the outline or the
    // result is cleared.
    if (m_analyzed)
        return;
    m_analyzed = true;
    m_axes.analyze(m_points, getCenterD(), m_outerRect);
}

// Replaces the outline with count points picked at even steps of the index, first and last
// included. With byLength the count comes from the outline's length instead of the argument. The
// picks come from the points in effect, so a pending drag is stored with them. Returns false and
// keeps the old points if fewer than two would remain.
bool AntFree::resample(ImageInfo* image, bool byLength, int count) {
    if (m_points.size() < 2)
        return false;
    const std::vector<gfx::Point> copied = getPointsInEffect(image);
    if (byLength) {
        long long length = 0;
        for (std::size_t i = 1; i < copied.size(); ++i)
            length += getDistance(copied[i - 1], copied[i]);
        // Whole steps of 20 are counted, so a length of 200 gives 10 vertices and anything under
        // 40 gives at most 1, which is refused below. The upper limit keeps the value within an
        // int.
        count = static_cast<int>(std::min<long long>(length / kVertexSpacing, 1 << 20));
    }
    if (count <= 1)
        return false; // the stored outline stays: nothing of it is lost
    const std::vector<gfx::Point> kept = m_points;
    m_points.clear();
    resetCache();
    const double n = double(copied.size());
    // For 41 points and a count of 10 the indexes are 40 * i / 9 rounded: 0, 4, 9 and so on up to
    // 40. The divisor is why a count of 1 must not get this far. addPoint still drops picks that
    // lie too close together, so the outline may end with fewer points than count.
    for (int i = 0; i < count; ++i)
        addPoint(copied[static_cast<std::size_t>(roundToInt((n - 1) * i / (count - 1)))]);
    // Thinning can leave a single point when the picks crowd together; the saved outline is then
    // put back.
    if (m_points.size() < 2) {
        m_points = kept;
        return false;
    }
    return true;
}

// Persistence.

void AntFree::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    for (std::size_t i = 0; i < m_points.size(); ++i)
        ini.setPoint(section, pointKey(i + 1), m_points[i]);
    ini.setRect(section, "OUTER_RECT", m_outerRect);
}

bool AntFree::loadIni(IniFile& ini, const std::string& section) {
    // Cleared before the base class reads, so a failed load leaves an empty outline and not the
    // previous one.
    m_points.clear();
    resetCache();
    if (!AntObject::loadIni(ini, section))
        return false;
    const std::size_t most = std::size_t{handle::kMaxPart} + 2;
    // The number of points is not stored. Reading stops at the first key that is absent or empty,
    // so a gap in the numbering ends the outline there.
    for (std::size_t n = 1; n <= most && !ini.getString(section, pointKey(n), "").empty(); ++n)
        m_points.push_back(ini.getPoint(section, pointKey(n), {0, 0}));
    limitPointList(m_points, section);
    m_outerRect = ini.getRect(section, "OUTER_RECT", {0, 0, 0, 0});
    return true;
}

void AntFree::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    XMLGroup list(&stream, "pointlist");
    for (const gfx::Point& p : m_points)
        stream.writeXmlPoint("point", p);
    stream.writeXmlRect("outer_rect", m_outerRect);
}

void AntFree::writeGraphic(SFElementSet& set) const {
    addPolylineGraphic(set, m_points, m_closed);
}

// Creation and dragging.

void AntFree::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    m_points.clear();
    resetCache();
    AntObject::beginCreate(image, point, extra, step);
    // The list has to be empty at this point: only then does addPoint take the point without a
    // distance check and start the box from it.
    addPoint(point);
}

void AntFree::dragCreate(ImageInfo*, gfx::Point point, int) {
    addPoint(point);
}

// Returns 0 while there are fewer than two points to make an outline, else 2 once the outline is
// finished.
int AntFree::endCreateStep(ImageInfo* image, gfx::Point point, int) {
    if (m_points.size() < 2)
        return 0;
    // The outline must end exactly where the button was released. A point far enough away is
    // added; a nearer one replaces the last, so no two points crowd together at the end.
    if (getDistance(point, m_points.back()) > kThinning)
        m_points.push_back(point);
    else
        m_points.back() = point;
    updateBounds(image);
    clearResultText();
    return 2;
}

// The point that stays fixed while the given corner is dragged: the corner across from it, turned
// to where it appears with the box.
gfx::Point AntFree::cornerOf(int code) const {
    return rotatePoint(isCornerHandle(code) ? oppositeCorner(m_outerRect, code) : gfx::Point{0, 0}, false);
}

bool AntFree::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    resetCache();
    // getPointsInEffect adds pointer distances directly to the points, so both must be in the same
    // scale before the drag starts. The box is worked out after the scaling, because cornerOf
    // takes the anchor from it below.
    scalePointsUniform(m_points, getDisplayRate(image));
    AntObject::onZoomChanged(image);
    updateBounds(image);
    if (!AntObject::beginDrag(image, point, handleCode))
        return false;
    const int kind = handleKind(handleCode);
    setDragStart(kind == handle::kBody || kind == handle::kResultText ? point : cornerOf(kind));
    return true;
}

void AntFree::drag(ImageInfo*, gfx::Point point) {
    m_dragSegment.x2 = point.x;
    m_dragSegment.y2 = point.y;
    const int kind = handleKind(m_dragKind);
    // Moving a closed outline puts it over other image content and a stretch changes its size, so
    // the result is cleared at each step. Moving an open outline does not alter its length, and
    // its result stays until endDrag.
    if ((kind == handle::kBody && m_closed) || isCornerHandle(kind))
        clearResultText();
}

bool AntFree::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody || isCornerHandle(kind)) {
        clearResultText();
        std::vector<gfx::Point> moved = getPointsInEffect(image);
        if (moved.size() >= 3)
            m_points = std::move(moved);
        // Reset as soon as the moved points are stored. With the kind still set, getPointsInEffect
        // would apply the same drag again, and a move by 10 would show as 20.
        m_dragKind = 0;
        updateBounds(image);
    }
    return AntObject::endDrag(image, point);
}

// Transforms.

bool AntFree::transform(double angle, double dx, double dy) {
    return transformPoints(m_points, angle, dx, dy);
}

void AntFree::mirror(int width) {
    // The width is brought to the scale of the stored points before they are reflected in it.
    const int w = roundToInt(getScaleRate() * width);
    reflectPointsX(m_points, w);
    const int left = m_outerRect.left;
    m_outerRect.left = geometry::reflect(w, left);
    m_outerRect.right = geometry::reflect(w, m_outerRect.right);
    // A reflection reverses the sense of rotation, so the turn changes sign along with the points.
    setDegree(-m_degree);
    setCenter((double(m_outerRect.left) + m_outerRect.right) / 2,
              (double(m_outerRect.top) + m_outerRect.bottom) / 2);
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntFree::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (m_points.size() < 3)
        return handle::kNone;
    // The box is kept unturned, so the pointer is turned back for the corner test. The outline
    // points are where they appear, so the line tests below use the pointer as it came. Corners go
    // first: where one lies on the outline, the drag stretches and does not move.
    const gfx::Point turned = rotatePoint(point, true);
    if (const int corner = hitTestCorners(m_outerRect, turned))
        return corner;
    const std::vector<gfx::Point> points = getPointsInEffect(image);
    for (std::size_t i = 1; i < points.size(); ++i)
        if (hitTestLine(LineSegment(points[i - 1], points[i]), point, kHitTolerance) != handle::kNone)
            return handle::kBody;
    // The list does not repeat the first point at its end, so the closing edge needs a test of its
    // own.
    if (m_closed &&
        hitTestLine(LineSegment(points.back(), points.front()), point, kHitTolerance) != handle::kNone)
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, step);
}

bool AntFree::isInside(const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (const gfx::Point& p : m_points)
        if (!isInsidePolygon(p, polygon))
            return false;
    // An outline without points passes the loop untested and must not count as inside.
    return !m_points.empty();
}

bool AntFree::snapPoint(gfx::Point& point) const {
    if (m_points.size() < 2)
        return false;
    // Vertices are tried before edges, so near a vertex the point lands exactly on it and not on
    // the foot of a neighbouring edge. The first match in list order wins, even if a later vertex
    // is nearer.
    for (const gfx::Point& p : m_points)
        if (isNearPoint(p, point, kHitTolerance)) {
            point = p;
            return true;
        }
    const std::size_t n = m_points.size();
    for (std::size_t i = 1; i <= n; ++i) {
        // The last round is the edge back to the start: with 4 points, i = 4 joins point 3 to
        // point 4 % 4 = 0. An open outline stops before it.
        if (i == n && !m_closed)
            break;
        const LineSegment edge(m_points[i - 1], m_points[i % n]);
        if (edge.hitTest(point, kHitTolerance) == 1) {
            point = edge.perpendicularFoot(point);
            return true;
        }
    }
    return false;
}

// Drawing.

void AntFree::drawOutline(bool antiAlias, gfx::Dc* dc, ImageInfo* image, bool closedNow, bool handles,
                          bool turned) {
    PointList view = getPointsInEffect(image);
    int angle = 0;
    gfx::Point centre;
    pointsToView(view, image, angle, centre);
    // The turn travels beside the points as an angle and a centre. With turned false both are
    // passed as zero and the points are drawn as they are, which is what the perimeter asks for.
    drawCurve(antiAlias, dc, view, closedNow, false, m_color, getLineWidth(image), m_drawType,
              getContrastColor(), 0, turned ? angle : 0, turned ? centre : gfx::Point{0, 0});
    if (handles && !m_outerRect.isEmpty()) {
        int boxAngle = 0;
        gfx::Point boxCentre;
        drawBoxHandles(dc, rectToViewRotated(m_outerRect, image, boxAngle, boxCentre), boxAngle, boxCentre);
    }
}

void AntFreeLine::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                       bool handles, int, int) {
    drawOutline(antiAlias, dc, image, false, handles, true);
}

int AntFreeArea::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    if (m_points.size() < 3)
        return handle::kNone;
    if (const int corner = hitTestCorners(m_outerRect, rotatePoint(point, true)))
        return corner;
    // A filled area can be grabbed anywhere inside, not just along its edge, so the pointer is
    // tested against the polygon of the points in effect.
    RegionUtil region;
    if (region.makePolygonFromPoints(getPointsInEffect(image), 0, {0, 0}) &&
        region.contains(point.x, point.y))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, -1);
}

void AntFreeArea::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                       bool handles, int, int) {
    PointList view;
    int angle = 0;
    gfx::Point centre;
    for (const gfx::Point& p : getPointsInEffect(image))
        view.push_back(pointToView(p, image, angle, centre));
    fillClosedCurve(antiAlias, dc, view, false, m_color, kFillOpacity, 0, {0, 0});
    if (handles && !m_outerRect.isEmpty()) {
        int boxAngle = 0;
        gfx::Point boxCentre;
        drawBoxHandles(dc, rectToViewRotated(m_outerRect, image, boxAngle, boxCentre), boxAngle, boxCentre);
    }
}

// The free region of interest.

AntFreeROI::AntFreeROI() : Cloneable(true) {}
AntFreeROI::~AntFreeROI() = default;

void AntFreeROI::clearResultText() {
    AntFree::clearResultText();
    // The next getMeasureResult finds the result invalid and measures again.
    annot::invalidateResult(m_result);
}

MeasureResult* AntFreeROI::getMeasureResult(ImageInfo* image, int mode) {
    if (mode != 0)
        return nullptr;
    if (!m_result)
        m_result = std::make_unique<MeasureROI>();
    // Measured on demand and kept until invalidated. Without an image nothing is measured and the
    // result comes back as it is, so a caller has to check isValid.
    if (!m_result->isValid() && image) {
        std::vector<gfx::Point> points = getPointsInEffect(image);
        m_result->measurePolygon(*image, points, getScaleRate() / image->getMagnificationFactor(),
                                 m_axes.isValid(), m_axes.longAxis(), m_axes.shortAxis());
    }
    return m_result.get();
}

void AntFreeROI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    // The number advances whether or not it is shown, so an annotation keeps the same number when
    // the display mode changes.
    if (formatter)
        ++formatter->labelNumber;
    // The measurement takes the axes as they stand and does not work them out itself, so they are
    // analysed before the result is drawn. During creation, when step is not negative, this is
    // skipped and the outline is drawn open.
    if (step < 0 && resultMode == 0)
        analyzeAxes(image);
    drawRegionAxes(dc, image, m_axes);
    drawOutline(antiAlias, dc, image, step < 0, handles, true);
    if (formatter &&
        formatter->getDisplayMode(modalityOf(image), getTypeName()) == kAntFreeNumberDisplayMode) {
        PointList at{getCenterInt()};
        int angle = 0;
        gfx::Point centre;
        pointsToView(at, image, angle, centre);
        drawNumber(dc, image, at.front(), formatter->labelNumber);
    } else {
        drawResultForRect(dc, image, resultMode, formatter, m_outerRect, handles, true, kFreeRoiText);
    }
}

// The free length.

AntFreeDistance::AntFreeDistance() : Cloneable(false) {}
AntFreeDistance::~AntFreeDistance() = default;

void AntFreeDistance::clearResultText() {
    AntFree::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntFreeDistance::getMeasureResult(ImageInfo* image, int) {
    if (!m_result)
        m_result = std::make_unique<MeasureDistance>();
    // The open polyline is measured over the points in effect, so a result requested during a
    // stretch already follows the pointer.
    if (!m_result->isValid() && image)
        m_result->measurePolyline(*image, getPointsInEffect(image), getScaleRate(), 0);
    return m_result.get();
}

void AntFreeDistance::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                           int, bool handles, int resultMode, int) {
    if (formatter)
        ++formatter->labelNumber;
    drawOutline(antiAlias, dc, image, false, handles, true);
    const std::vector<gfx::Point> points = getPointsInEffect(image);
    if (points.empty())
        return;
    if (formatter &&
        formatter->getDisplayMode(modalityOf(image), getTypeName()) == kAntFreeNumberDisplayMode) {
        int angle = 0;
        gfx::Point centre;
        // The number is placed by the straight line from the first to the last point, not by the
        // traced path.
        const LineSegment view(
            rectToView(LineSegment(points.front(), points.back()).asRect(), image, angle, centre));
        drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, points.front(), handles, true,
                           kFreeDistanceText);
    }
}

// The perimeter.

AntPerimeterROI::AntPerimeterROI() : AntFree(false) {}
AntPerimeterROI::~AntPerimeterROI() = default;

std::unique_ptr<AntObject> AntPerimeterROI::clone() const {
    auto copied = std::make_unique<AntPerimeterROI>();
    copied->copy(*this, 0, 0, 0);
    // Without this flag the copy would take its vertices for a traced outline and thin them again
    // at its first draw.
    copied->m_vertexEdit = m_vertexEdit;
    copied->m_grabbedIndex = m_grabbedIndex;
    return copied;
}

void AntPerimeterROI::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntFree::beginCreate(image, point, extra, step);
    // The base class has already added the starting point. The outline is begun afresh with vertex
    // editing off, so the new trace is treated as a raw outline until endCreateStep reduces it.
    m_points.clear();
    resetCache();
    m_vertexEdit = false;
    addPoint(point);
}

int AntPerimeterROI::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (AntFree::endCreateStep(image, point, step) == 0)
        return 0;
    // An outline shorter than 40 yields fewer than two vertices and is refused here, even though
    // the base class accepted it.
    if (!resample(image, true, 0))
        return 0;
    m_vertexEdit = true;
    return 2;
}

bool AntPerimeterROI::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    scalePointsUniform(m_points, getDisplayRate(image));
    m_analyzed = false;
    m_axes.clear();
    int code = handleCode;
    if (m_vertexEdit) {
        // Starts at -1 so that a grab away from the vertices moves none of them. The first vertex
        // in reach is taken, and its drag runs under the body code whatever handle was reported.
        m_grabbedIndex = -1;
        for (std::size_t i = 0; i < m_points.size(); ++i)
            if (isNearPoint(m_points[i], point, kHitTolerance)) {
                m_grabbedIndex = static_cast<int>(i);
                code = handle::kBody;
                break;
            }
    }
    return AntObject::beginDrag(image, point, code);
}

void AntPerimeterROI::drag(ImageInfo* image, gfx::Point point) {
    if (handleKind(m_dragKind) == handle::kResultText)
        AntObject::drag(image, point);
    // The vertex is written straight into m_points and m_dragSegment is not advanced. As the drag
    // runs under the body code, advancing it would make getPointsInEffect shift all the other
    // vertices as well.
    if (m_grabbedIndex >= 0 && m_grabbedIndex < static_cast<int>(m_points.size()))
        m_points[static_cast<std::size_t>(m_grabbedIndex)] = point;
}

bool AntPerimeterROI::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // The measurement is invalidated on release, after the last position has been stored, so the
    // next request sees the final vertices.
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody || kind == handle::kResultText)
        clearResultText();
    m_grabbedIndex = -1;
    return AntObject::endDrag(image, point);
}

void AntPerimeterROI::clearResultText() {
    AntFree::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntPerimeterROI::getMeasureResult(ImageInfo* image, int mode) {
    if (mode != 0)
        return nullptr;
    if (!m_result)
        m_result = std::make_unique<MeasureROI>();
    if (!m_result->isValid() && image) {
        const std::vector<gfx::Point> outline = getPointsInEffect(image);
        // The calibration is made for the outline's first point, converted to image coordinates,
        // and has to come before the measurement below.
        if (image->isUltrasound() && !outline.empty()) {
            const DoublePoint at = toImagePoint(image, outline.front().x, outline.front().y);
            image->doEchoCalibration(roundToInt(at.x), roundToInt(at.y), "Q", nullptr);
        }
        std::vector<gfx::Point> points = outline;
        m_result->measurePerimeter(*image, points, outline, getScaleRate() / image->getMagnificationFactor(),
                                   m_axes.isValid(), m_axes.longAxis(), m_axes.shortAxis());
    }
    return m_result.get();
}

void AntPerimeterROI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                           int, bool handles, int resultMode, int step) {
    if (formatter)
        ++formatter->labelNumber;
    // A loaded outline becomes vertices at its first draw; one too short keeps its points.
    if (step < 0 && !m_vertexEdit) {
        if (!resample(image, true, 0))
            return;
        // Set after one successful reduction, so later draws do not thin the vertices further.
        m_vertexEdit = true;
    }
    if (step < 0 && resultMode == 0)
        analyzeAxes(image);
    drawRegionAxes(dc, image, m_axes);
    // The box handles stay off because this outline is edited by its vertices; they get handles of
    // their own below.
    drawOutline(antiAlias, dc, image, step < 0, false, false);
    if (m_vertexEdit && handles) {
        PointList view = getPointsInEffect(image);
        int angle = 0;
        gfx::Point centre;
        pointsToView(view, image, angle, centre);
        drawHandles(dc, view, 0, {0, 0});
    }
    if (formatter &&
        formatter->getDisplayMode(modalityOf(image), getTypeName()) == kAntFreeNumberDisplayMode) {
        PointList at{getCenterInt()};
        int angle = 0;
        gfx::Point centre;
        pointsToView(at, image, angle, centre);
        drawNumberInColor(dc, image, at.front(), formatter->labelNumber, m_color);
    } else {
        drawResultForRect(dc, image, resultMode, formatter, m_outerRect, handles, true, kPerimeterText);
    }
}
