/*
 * Collects a mouse trace, thins it on release and then lets single points be moved, first for a
 * general trace and then for the Doppler envelope built on it. Points live in m_points in stored
 * units; readers go through getPoint, which lays a drag in progress over them. Bounds, centroid,
 * axis and baseline are cached behind m_analyzed, and clearResultText resets that flag so the next
 * analysis works them out again. An analysis has to run before measuringGeometry, which only
 * passes on what the last one left.
 */
#include "annotclin/AntEchoFreeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "annot/AntFactory.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/StraightLine.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

/// Traced points closer than this (pixel length) to the last one are dropped.
constexpr double kMinStep = 3;
/// A thinned trace keeps one point per this much of its length.
constexpr int kThinningStep = 20;
/// The Doppler text of the region statistics, and the calibration kind of the trace.
constexpr int kDopplerText = 'O';
constexpr const char* kDopplerCalibration = "O";

std::string pointKey(std::size_t n) {
    return "PT:" + std::to_string(n);
}

// Works in the units of the points it is given, without zoom or scale rate, so the minimum step
// and the thinning step are lengths in stored units.
double pixelLength(gfx::Point a, gfx::Point b) {
    return LineSegment(a, b).getLength();
}

/// |y - y0| of a point against the baseline height, in 64 bits.
std::int64_t heightOf(gfx::Point p, int y0) {
    // One operand is widened before the subtraction, so two ints at opposite extremes cannot
    // overflow. The sign is lost on purpose of the formula: with y0 = 100, points at y 40 and y
    // 160 both have height 60, and flow above or below the baseline counts alike.
    return std::llabs(std::int64_t{p.y} - y0);
}

} // namespace

// A closed trace gains the segment from its last point back to its first in hitTrace and
// snapPoint, and the flag goes along to the graphic export.
AntEchoFreeline::AntEchoFreeline(bool closed) : m_closed(closed) {}

AntEchoFreeline::~AntEchoFreeline() = default;

void AntEchoFreeline::copy(const AntEchoFreeline& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_points = source.m_points;
    // The offset is converted once and added in 64 bits, then clamped, so a point near the int
    // limit stops there instead of wrapping to the other side. The factor does not touch the
    // points here; it goes only to copyFrom.
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        for (gfx::Point& p : m_points)
            p = {geometry::clampToInt(std::int64_t{p.x} + d.x),
                 geometry::clampToInt(std::int64_t{p.y} + d.y)};
    }
    // The bounds and axis still describe the points held before the copy, so the next analysis
    // must start afresh.
    m_analyzed = false;
    // A copy is thinned again at its first draw and has no point in hand.
    m_resampled = false;
    m_grabbedIndex = -1;
}

// Replaces the whole list. The call to clearResultText is virtual, so a derived class drops its
// measurement too; the thinned flag stays as it was.
void AntEchoFreeline::setPoints(std::vector<gfx::Point> points) {
    m_points = std::move(points);
    clearResultText();
    m_analyzed = false;
}

// The index is not checked and must be below the number of points. During a drag of vertex 2,
// getPoint(2) gives the second end of the drag segment while getPoint(1) still gives the stored
// point; m_points itself is not changed.
gfx::Point AntEchoFreeline::getPoint(std::size_t index) const {
    gfx::Point p = m_points[index];
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody) {
        p = offsetByDrag(p, m_dragSegment);
    } else if (kind == kVertexHandle && handlePart(m_dragKind) == index) {
        p = m_dragSegment.secondEnd();
    }
    return p;
}

std::vector<gfx::Point> AntEchoFreeline::getPointsInEffect() const {
    std::vector<gfx::Point> points(m_points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = getPoint(i);
    return points;
}

// An empty trace answers with the origin, since getPoint(0) would read past the end of the list.
gfx::Point AntEchoFreeline::getAnchorPoint() const {
    return m_points.empty() ? gfx::Point{0, 0} : getPoint(0);
}

std::vector<gfx::Point> AntEchoFreeline::viewPoints(ImageInfo* image) const {
    std::vector<gfx::Point> view = getPointsInEffect();
    for (gfx::Point& p : view)
        p = toZoomPoint(image, p);
    return view;
}

// The distance is taken from the last kept point, not from the last mouse position, so slow
// movement still adds up to a point. After (10, 10), a move to (12, 10) is dropped and one to (13,
// 10), exactly 3 away, is kept.
void AntEchoFreeline::addPoint(gfx::Point point) {
    if (!m_points.empty() && pixelLength(m_points.back(), point) < kMinStep)
        return;
    const bool first = m_points.empty();
    m_points.push_back(point);
    // This also resets m_analyzed, so the next analysis takes in the longer trace.
    if (!first)
        clearResultText();
}

// Returns false both when the analysis is already done and when there are too few points for an
// axis. With one or two points the bounds and centroid are still filled, but m_geometryValid stays
// false.
bool AntEchoFreeline::beginAnalysis() {
    if (m_analyzed)
        return false;
    m_analyzed = true;
    m_geometryValid = false;
    if (m_points.empty())
        return false;
    const std::vector<gfx::Point> points = getPointsInEffect();
    // The box starts at the first point rather than at zero; otherwise a trace away from the
    // origin would always stretch back to it.
    m_bounds = {points[0].x, points[0].y, points[0].x, points[0].y};
    double sx = 0, sy = 0;
    for (const gfx::Point& p : points) {
        m_bounds.left = std::min(m_bounds.left, p.x);
        m_bounds.top = std::min(m_bounds.top, p.y);
        m_bounds.right = std::max(m_bounds.right, p.x);
        m_bounds.bottom = std::max(m_bounds.bottom, p.y);
        sx += p.x, sy += p.y;
    }
    const double n = static_cast<double>(points.size());
    // This is the mean of the points, not of the enclosed area, so densely traced stretches weigh
    // more. For x values 10, 20 and 33 it gives 63 / 3 = 21.
    m_centroid = {roundToInt(sx / n), roundToInt(sy / n)};
    return points.size() >= 3;
}

// For points (10, 100), (30, 40) and (50, 90) the baseline runs from (10, 100) to (50, 100), the
// last point's own y being ignored, and the axis from (30, 100) to (30, 40).
void AntEchoFreeline::analyzeDopplerTrace() {
    if (!beginAnalysis())
        return;
    const std::vector<gfx::Point> points = getPointsInEffect();
    const gfx::Point first = points.front();
    m_baseLine = LineSegment(first.x, first.y, points.back().x, first.y);
    std::int64_t best = 0;
    // A flat trace never beats a height of 0 and keeps this zero-length axis at the first point,
    // yet its geometry still counts as valid. The strict comparison below keeps the first of
    // equally high points.
    m_axis = LineSegment(first, first);
    for (const gfx::Point& p : points)
        if (heightOf(p, first.y) > best) {
            best = heightOf(p, first.y);
            m_axis = LineSegment(p.x, first.y, p.x, p.y);
        }
    m_geometryValid = true;
}

// The axis runs from the apex to the base, whereas the Doppler axis runs from the baseline to the
// peak; code that reads its ends must know which analysis filled it.
void AntEchoFreeline::analyzeVentricle() {
    if (!beginAnalysis())
        return;
    const std::vector<gfx::Point> points = getPointsInEffect();
    const gfx::Point first = points.front(), last = points.back();
    m_baseLine = LineSegment(first, last);
    // The middle of the base, each half truncated towards zero.
    const gfx::Point middle{static_cast<int>((double(first.x) + last.x) * 0.5),
                            static_cast<int>((double(first.y) + last.y) * 0.5)};
    gfx::Point apex = first;
    // Starting below zero lets the first point be taken even when it lies exactly on the middle.
    double farthest = -1;
    for (const gfx::Point& p : points)
        if (const double d = pixelLength(p, middle); d > farthest) {
            farthest = d;
            apex = p;
        }
    m_axis = LineSegment(apex, middle);
    m_geometryValid = true;
}

// With byLength the count passed in is ignored. A trace 130 long gives 130 / 20 = 6 points; one
// shorter than 40 gives at most 1, which is reported as 0 so that the caller refuses to thin.
int AntEchoFreeline::thinningCount(bool byLength, int count) const {
    if (m_points.size() < 2)
        return 0;
    if (byLength) {
        double length = 0;
        for (std::size_t i = 1; i < m_points.size(); ++i)
            length += pixelLength(m_points[i - 1], m_points[i]);
        count = static_cast<int>(length / kThinningStep);
    }
    return count <= 1 ? 0 : count;
}

// Spreads the kept points evenly by index, not by distance, and always includes the first and
// last. Eleven points thinned to 6 keep 0, 2, 4, 6, 8 and 10. The count must be at least 2, or the
// division is by zero; thinningCount sees to that. A count above the number of points repeats
// indices: two points with count 5 give 0, 0, 1, 1, 1.
std::size_t AntEchoFreeline::thinnedIndex(int i, int count) const {
    return static_cast<std::size_t>(std::llround(double(m_points.size() - 1) * i / (count - 1)));
}

// Persistence.

void AntEchoFreeline::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    for (std::size_t i = 0; i < m_points.size(); ++i)
        ini.setPoint(section, pointKey(i + 1), m_points[i]);
}

bool AntEchoFreeline::loadIni(IniFile& ini, const std::string& section) {
    // When the base fields fail to load, the points held so far stay untouched.
    if (!AntObject::loadIni(ini, section))
        return false;
    m_points.clear();
    // One past the most a handle code can address is enough to see that the list is cut.
    const std::size_t most = std::size_t{handle::kMaxPart} + 2;
    // Keys are read in sequence, so a gap ends the list: with PT:1, PT:2 and PT:4 present, only
    // two points are loaded.
    for (std::size_t n = 1; n <= most && !ini.getString(section, pointKey(n), "").empty(); ++n)
        m_points.push_back(ini.getPoint(section, pointKey(n), {0, 0}));
    limitPointList(m_points, section);
    m_analyzed = false;
    return true;
}

void AntEchoFreeline::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    XMLGroup list(&stream, "pointlist");
    for (const gfx::Point& p : m_points)
        stream.writeXmlPoint("point", p);
}

void AntEchoFreeline::writeGraphic(SFElementSet& set) const {
    addPolylineGraphic(set, m_points, m_closed);
}

// Creation, geometry and tests.

void AntEchoFreeline::dragCreate(ImageInfo*, gfx::Point point, int) {
    addPoint(point);
}

void AntEchoFreeline::mirror(int width) {
    // The width is brought to stored units before the reflection: at a scale rate of 2, a width of
    // 512 becomes 1024.
    const int w = roundToInt(width * getScaleRate());
    reflectPointsX(m_points, w);
    clearResultText();
    m_analyzed = false;
    AntObject::mirror(width);
}

int AntEchoFreeline::hitTrace(ImageInfo* image, gfx::Point point) const {
    if (m_points.size() < 3)
        return handle::kNone;
    const std::vector<gfx::Point> view = viewPoints(image);
    bool onTrace = false;
    for (std::size_t i = 1; i < view.size() && !onTrace; ++i)
        onTrace = LineSegment(view[i - 1], view[i]).hitTest(point, kHitTolerance) != 0;
    if (!onTrace && m_closed)
        onTrace = LineSegment(view.back(), view.front()).hitTest(point, kHitTolerance) != 0;
    // The box is built from the mapped points, because m_bounds is in stored units and may date
    // from before the latest change.
    gfx::Rect box{view[0].x, view[0].y, view[0].x, view[0].y};
    for (const gfx::Point& p : view)
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
               std::max(box.bottom, p.y)};
    // Corners are asked first, so where the trace runs through a corner of its box the corner's
    // code wins over the body's.
    if (const int corner = hitTestCorners(box, point))
        return corner;
    return onTrace ? handle::kBody : handle::kNone;
}

int AntEchoFreeline::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    // A trace this short cannot be hit at all, not even by its label.
    if (m_points.size() < 3)
        return handle::kNone;
    const int hit = hitTrace(image, point);
    return hit != handle::kNone ? hit : AntObject::hitTest(image, point, extra, step);
}

// Points come before segments, so a vertex within tolerance wins even where a segment lies nearer,
// and among several vertices the first in the list wins, not the closest. The given point is
// changed only when the result is true.
bool AntEchoFreeline::snapPoint(gfx::Point& point) const {
    if (m_points.size() < 2)
        return false;
    const std::vector<gfx::Point> points = getPointsInEffect();
    for (const gfx::Point& p : points)
        if (isNearPoint(p, point, kHitTolerance)) {
            point = p;
            return true;
        }
    const std::size_t segments = m_closed ? points.size() : points.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        // The modulo closes the ring: with four points, segment 3 joins point 3 to point 0. On an
        // open trace the loop stops one segment earlier.
        const LineSegment piece(points[i], points[(i + 1) % points.size()]);
        if (piece.hitTest(point, kHitTolerance) != 0) {
            int side = 0;
            point = piece.perpendicularFootWithSide(point, side);
            return true;
        }
    }
    return false;
}

bool AntEchoFreeline::isInsideRect(ImageInfo* image, const gfx::Rect& box) const {
    // Normalizing first lets a box pulled up or to the left work like any other. Points on its
    // edge count as inside, and a trace without points passes.
    const gfx::Rect b = box.normalized();
    for (const gfx::Point& p : viewPoints(image))
        if (p.x < b.left || p.x > b.right || p.y < b.top || p.y > b.bottom)
            return false;
    return true;
}

// Tracing.

void AntEchoFreeline::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    // The old points must go before addPoint, which would otherwise measure the new start against
    // the end of the previous trace and might drop it.
    m_points.clear();
    m_resampled = false;
    m_grabbedIndex = -1;
    addPoint(point);
}

int AntEchoFreeline::endCreateStep(ImageInfo*, gfx::Point point, int) {
    if (m_points.size() < 2)
        return 0;
    // Replacing a close last point makes the trace end exactly at the release without leaving two
    // points less than 3 apart.
    if (pixelLength(m_points.back(), point) < kMinStep)
        m_points.back() = point;
    else
        m_points.push_back(point);
    // The call is virtual, and the base version returns false, so a class that keeps both this
    // method and that version would discard what it traced.
    if (!resample(true, 0))
        return 0;
    clearResultText();
    return 2;
}

bool AntEchoFreeline::resample(bool, int) {
    return false;
}

AntEchoFreeline::Geometry AntEchoFreeline::measuringGeometry(const ImageInfo& image) const {
    Geometry g;
    if (m_geometryValid) {
        g.axis = m_axis;
        g.base = m_baseLine;
    }
    // Divides out the magnification, which must not be zero: a scale rate of 2 on an image
    // magnified 4 times gives 0.5.
    g.rate = getScaleRate() / image.getMagnificationFactor();
    return g;
}

void AntEchoFreeline::clearResultText() {
    AntObject::clearResultText();
    m_analyzed = false;
}

// Setting m_resampled lets grabPoint pick up single points and keeps draw from thinning the trace
// a second time.
void AntEchoFreeline::keepThinned(std::vector<gfx::Point> thinned) {
    m_points = std::move(thinned);
    m_resampled = true;
    m_analyzed = false;
}

// Only the calibration position is converted to image pixels; the points come back in stored
// units. A null image skips the calibration and still yields the points.
std::vector<gfx::Point> AntEchoFreeline::calibratedPoints(ImageInfo* image, const char* kind) const {
    std::vector<gfx::Point> points = getPointsInEffect();
    if (image && image->isUltrasound() && !points.empty()) {
        const DoublePoint at = toImagePoint(image, points.front().x, points.front().y);
        image->doEchoCalibration(roundToInt(at.x), roundToInt(at.y), kind, nullptr);
    }
    return points;
}

// Point drags of a thinned trace.

bool AntEchoFreeline::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // grabPoint is an argument, so it has rescaled the points and settled the handle code before
    // the base class starts the drag.
    return AntObject::beginDrag(image, point, grabPoint(image, point, handleCode));
}

void AntEchoFreeline::drag(ImageInfo* image, gfx::Point point) {
    moveGrabbed(image, point);
}

int AntEchoFreeline::grabPoint(ImageInfo* image, gfx::Point point, int handleCode) {
    const double rate = getDisplayRate(image);
    // All points are rescaled, whether or not one is grabbed, so that mouse positions can later be
    // written straight into the list.
    for (gfx::Point& p : m_points)
        p = scalePoint(p, rate);
    m_analyzed = false;
    m_grabbedIndex = -1;
    if (!m_resampled)
        return handleCode;
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (isNearPoint(toZoomPoint(image, m_points[i]), point, kHitTolerance)) {
            m_grabbedIndex = static_cast<int>(i);
            // The body code replaces whatever was hit, for instance a corner of the box. Where
            // points coincide, the one with the lower index is taken.
            return handle::kBody;
        }
    return handleCode;
}

void AntEchoFreeline::moveGrabbed(ImageInfo* image, gfx::Point point) {
    // Only the label and a grabbed point move: the drag offset stays 0 for the trace.
    if (handleKind(m_dragKind) == handle::kResultText)
        AntObject::drag(image, point);
    // The range check matters because setPoints and loadIni can shorten the list without resetting
    // the grabbed index.
    if (m_grabbedIndex >= 0 && static_cast<std::size_t>(m_grabbedIndex) < m_points.size())
        m_points[static_cast<std::size_t>(m_grabbedIndex)] = point;
}

bool AntEchoFreeline::releaseGrabbed(ImageInfo* image, gfx::Point point) {
    moveGrabbed(image, point);
    m_grabbedIndex = -1;
    // The handle kind decides here, since the index has just been let go.
    if (handleKind(m_dragKind) != handle::kBody)
        return false;
    m_points = getPointsInEffect();
    return true;
}

void AntEchoFreeline::drawConnector(gfx::Dc* dc, ImageInfo* image, const LineSegment& stored,
                                    gfx::ColorRef color) {
    int angle = 0;
    gfx::Point centre;
    annot::drawGuideLine(dc, image, LineSegment(rectToView(stored.asRect(), image, angle, centre)), color,
                         getLineWidth(image), angle, centre);
}

void AntEchoFreeline::drawAxes(gfx::Dc* dc, ImageInfo* image, gfx::ColorRef color) {
    drawConnector(dc, image, m_axis, color);
    drawConnector(dc, image, m_baseLine, color);
}

// The Doppler trace.

AntFreeDoppler::AntFreeDoppler() : Cloneable(true) {}

AntFreeDoppler::~AntFreeDoppler() = default;

// Plain thinning by index could skip the highest point and lower the peak velocity, so the peak is
// put back in its place. With 11 points, count 6 and the peak at index 5, the result is 0, 2, 4,
// 5, 6, 8, 10.
bool AntFreeDoppler::resample(bool byLength, int count) {
    count = thinningCount(byLength, count);
    if (count == 0)
        return false;
    const std::size_t n = m_points.size();
    // The peak of the envelope, counted from the second point on.
    const int y0 = m_points[0].y;
    // -1 means that no peak is waiting to be inserted: the trace is flat, or the peak has already
    // been placed. Index 0 cannot be the peak, as its height is 0 by definition.
    long long peak = -1;
    std::int64_t best = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (heightOf(m_points[i], y0) > best) {
            best = heightOf(m_points[i], y0);
            peak = static_cast<long long>(i);
        }
    std::vector<gfx::Point> thinned;
    thinned.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<long long>(thinnedIndex(i, count));
        // A peak that is itself a kept point needs no extra entry. Any other is pushed just before
        // the first kept index beyond it, which keeps the trace in order; the last kept index is
        // the final point, so none is left over.
        if (peak == k)
            peak = -1;
        else if (peak > 0 && peak < k) {
            thinned.push_back(m_points[static_cast<std::size_t>(peak)]);
            peak = -1;
        }
        thinned.push_back(m_points[static_cast<std::size_t>(k)]);
    }
    keepThinned(std::move(thinned));
    return true;
}

void AntFreeDoppler::drag(ImageInfo* image, gfx::Point point) {
    moveGrabbed(image, point);
    // Dragging the label alone leaves the measurement as it is, because no point moves.
    if (m_grabbedIndex >= 0 && handleKind(m_dragKind) == handle::kBody)
        clearResultText();
}

bool AntFreeDoppler::endDrag(ImageInfo* image, gfx::Point point) {
    // Has to run before the base class ends the drag, since it reads m_dragKind to tell a point
    // drag from a label drag.
    if (releaseGrabbed(image, point))
        clearResultText();
    return AntObject::endDrag(image, point);
}

void AntFreeDoppler::clearResultText() {
    // The analysis and the measurement go together, as the measurement is taken from the analysed
    // axis and baseline.
    AntEchoFreeline::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntFreeDoppler::getMeasureResult(ImageInfo* image, int mode) {
    if (mode != 0)
        return nullptr;
    return annot::measuredResult(m_result, [&](MeasureROI& result) {
        if (!image)
            return;
        // The order counts: the analysis fills the axis and baseline that measuringGeometry
        // copies, and the calibration is done before measureDoppler runs. Without an image the
        // result is left unfilled.
        analyzeDopplerTrace();
        std::vector<gfx::Point> points = calibratedPoints(image, kDopplerCalibration);
        const Geometry g = measuringGeometry(*image);
        result.measureDoppler(*image, points, m_points, g.rate, m_geometryValid, g.axis, g.base);
    });
}

void AntFreeDoppler::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                          int, bool handles, int resultMode, int step) {
    // Counted before the early returns below, so a trace that is not drawn still uses up its
    // number.
    if (formatter)
        ++formatter->labelNumber;
    const bool creating = step >= 0;
    // A loaded trace is thinned at its first draw; one too short keeps its points, undrawn.
    if (!creating && !m_resampled && !resample(true, 0))
        return;
    if (m_points.empty())
        return;
    // Mapped only after the thinning above, so the curve and the handles show the points that can
    // be grabbed.
    const std::vector<gfx::Point> view = viewPoints(image);
    if (!creating)
        analyzeDopplerTrace();
    const int width = getLineWidth(image);
    if (m_geometryValid) {
        drawAxes(dc, image, m_color);
    } else {
        // Without valid geometry, as while a new trace is being drawn, a provisional baseline runs
        // level from the first point to the x of the latest one.
        const gfx::Point first = getPoint(0);
        drawConnector(dc, image, LineSegment(first.x, first.y, getPoint(m_points.size() - 1).x, first.y),
                      m_color);
    }
    drawCurve(antiAlias, dc, view, false, false, m_color, width, m_drawType, getContrastColor(), 0, 0, {});
    // Handles appear only on a thinned trace, because grabPoint takes hold of no point before
    // that.
    if (m_resampled && handles)
        drawHandles(dc, view, 0, {});
    if (annot::isNumberMode(formatter, image, getTypeName()))
        drawNumber(dc, image, toZoomPoint(image, m_centroid), formatter->labelNumber);
    else
        drawResultForRect(dc, image, resultMode, formatter, m_bounds, handles, true, kDopplerText);
}

void registerEchoTraceAnnotations() {
    // The key is the same text that getTypeName returns.
    AntFactory::registerCreator("doppler", [](const std::string&, IniFile&, const std::string&) {
        return std::unique_ptr<AntObject>(std::make_unique<AntFreeDoppler>());
    });
}
