/*
 * Implements annotations built on a list of vertices: polylines, a measured length, a measured
 * polygon region and a display shutter. The base class keeps, edits and stores the list, and the
 * derived classes add their own creation, measuring and drawing. While a drag is under way the
 * stored list stays as it is: the drag kind and drag segment carry the change, readers ask for the
 * vertices in effect, and the end of the drag writes those back. Drag steps and edits call
 * clearResultText, which drops the cached axes and, in the measuring classes, the result, so that
 * both are worked out afresh when next needed.
 */
#include "annot/AntPoly.h"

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
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kCloseKey = "CLOSE";
/// Creation: a release this close to the previous vertex adds nothing.
constexpr double kMinEdge = 3;
/// The region of interest: a click inside this box about a vertex adds nothing.
constexpr int kClickBox = 3;
/// The formatter's display mode that shows running numbers instead of results.
constexpr int kAntPolyNumberDisplayMode = 4;
/// The result-text kinds of the polyline length and the polygon statistics.
constexpr int kJointText = ',';
constexpr int kPolygonText = '*';
/// The presentation kind that draws guide lines dashed at the line width.

std::string antPolyPointKey(std::size_t n) {
    // The keys count from 1 while the list index starts at 0, so the vertex at index 0 is stored
    // under PT:1.
    return "PT:" + std::to_string(n);
}

double plainLength(gfx::Point a, gfx::Point b) {
    return LineSegment(a, b).getLength();
}

} // namespace

AntPoly::AntPoly(bool closed) : m_closed(closed) {}
AntPoly::~AntPoly() = default;

// Without an image the answer is an empty string, so the draw methods can look up a display mode
// without testing the image first.
std::string AntPoly::modalityOf(const ImageInfo* image) {
    return image ? image->getAttribute(ImageAttribute::Modality) : std::string();
}

void AntPoly::copy(const AntPoly& source, double factor, double dx, double dy) {
    AntLine::copy(source, factor, dx, dy);
    // Copying an object onto itself keeps its own list, and the offset below still applies to it.
    if (&source != this)
        m_points = source.m_points;
    if (dx != 0 || dy != 0) {
        // The shift is converted once to the units the vertices are stored in, and all of them
        // move by that same amount, so the shape is kept.
        const gfx::Point d = toStoredPoint(dx, dy);
        for (gfx::Point& p : m_points)
            p = offsetPoint(p, d);
    }
    // The cached axes belong to the old vertices; with the flag left on, analyzeAxes would return
    // early and keep them.
    m_analyzed = false;
    m_axes.clear();
}

// Vertices in effect.

gfx::Point AntPoly::getPointInEffect(std::size_t index) const {
    // An index past the end yields the origin instead of reading outside the list, which lets
    // getAnchorPoint work with no vertices.
    if (index >= m_points.size())
        return {0, 0};
    const gfx::Point stored = m_points[index];
    switch (handleKind(m_dragKind)) {
    // A body drag shifts each vertex by the travel of the drag segment, from its first end to its
    // second.
    case handle::kBody:
        return offsetByDrag(stored, m_dragSegment);
    // A vertex drag replaces just the vertex whose index is in the code's part, and it takes the
    // pointer position itself, not an offset.
    case kVertexHandle:
        return handlePart(m_dragKind) == index ? m_dragSegment.secondEnd() : stored;
    default:
        return stored;
    }
}

std::vector<gfx::Point> AntPoly::getPointsInEffect() const {
    std::vector<gfx::Point> points;
    points.reserve(m_points.size());
    for (std::size_t i = 0; i < m_points.size(); ++i)
        points.push_back(getPointInEffect(i));
    return points;
}

gfx::Point AntPoly::getAnchorPoint() const {
    return getPointInEffect(0);
}

void AntPoly::updateCenter() {
    // An empty list has no mean, so the centre stays where it was and the division by zero below
    // is avoided.
    if (m_points.empty())
        return;
    // The sums are 64 bits wide because many large coordinates could overflow an int. For (0,0),
    // (10,0) and (5,6) they are 15 and 6, which gives the centre (5,2).
    std::int64_t sx = 0, sy = 0;
    for (const gfx::Point& p : m_points)
        sx += p.x, sy += p.y;
    const double n = static_cast<double>(m_points.size());
    setCenter(gfx::Point{roundToInt(sx / n), roundToInt(sy / n)});
}

void AntPoly::analyzeAxes() {
    // The work is done once and kept until something resets m_analyzed, so repeated draws cost
    // nothing. Code that changes the vertices has to reset the flag, normally through
    // clearResultText.
    if (m_analyzed)
        return;
    m_analyzed = true;
    if (m_points.empty()) {
        m_axes.clear();
        return;
    }
    const std::vector<gfx::Point> points = getPointsInEffect();
    // The box starts on the first vertex and not at zero, otherwise the origin would be counted
    // into the bounds of a polygon that lies away from it.
    m_bounds = {points[0].x, points[0].y, points[0].x, points[0].y};
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const gfx::Point& p = points[i];
        m_bounds.left = std::min(m_bounds.left, p.x);
        m_bounds.top = std::min(m_bounds.top, p.y);
        m_bounds.right = std::max(m_bounds.right, p.x);
        m_bounds.bottom = std::max(m_bounds.bottom, p.y);
        // This is a running mean, which needs no large sum: each vertex pulls the mean by its
        // distance divided by the count so far. With x values 0, 10 and 5 the mean goes 0, then 5,
        // then stays at 5.
        mx += (p.x - mx) / double(i + 1);
        my += (p.y - my) / double(i + 1);
    }
    // The axes are analysed about the rounded centroid, the same point that getCentroid reports
    // and the region's text is placed at.
    m_centroid = {roundToInt(mx), roundToInt(my)};
    m_axes.analyze(points, {double(m_centroid.x), double(m_centroid.y)}, m_bounds);
}

// Overrides in the measuring classes call this first and then invalidate their own result, so one
// virtual call from the shared code resets both.
void AntPoly::clearResultText() {
    AntObject::clearResultText();
    m_analyzed = false;
    m_axes.clear();
}

// Persistence.

void AntPoly::saveIni(IniFile& ini, const std::string& section) const {
    AntLine::saveIni(ini, section);
    ini.setBool(section, kCloseKey, m_closed);
    for (std::size_t i = 0; i < m_points.size(); ++i)
        ini.setPoint(section, antPolyPointKey(i + 1), m_points[i]);
}

bool AntPoly::loadIni(IniFile& ini, const std::string& section) {
    if (!AntLine::loadIni(ini, section))
        return false;
    // A section without the CLOSE key loads as an open line, whatever the object was built as.
    m_closed = ini.getBool(section, kCloseKey, false);
    m_points.clear();
    // One past the most a handle code can address is enough to see that the list is cut.
    const std::size_t most = std::size_t{handle::kMaxPart} + 2;
    // Reading stops at the first number without a value, so a gap ends the list: with PT:1, PT:2
    // and PT:4 present, two vertices are loaded.
    for (std::size_t n = 1; n <= most && !ini.getString(section, antPolyPointKey(n), "").empty(); ++n)
        m_points.push_back(ini.getPoint(section, antPolyPointKey(n), {0, 0}));
    limitPointList(m_points, section);
    m_analyzed = false;
    m_axes.clear();
    return true;
}

void AntPoly::writeXml(ZubStream& stream) const {
    AntLine::writeXml(stream);
    XMLGroup list(&stream, "pointlist");
    stream.writeXmlBool("close", m_closed);
    for (const gfx::Point& p : m_points)
        stream.writeXmlPoint("point", p);
}

void AntPoly::writeGraphic(SFElementSet& set) const {
    addPolylineGraphic(set, m_points, m_closed);
}

// Creation.

void AntPoly::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The qualified call goes past this class's own onZoomChanged, so vertices already placed are
    // not rescaled here.
    AntObject::onZoomChanged(image);
    // The first press puts down two entries, the fixed start and the end that follows the mouse.
    // Each later press adds one, because the previous end is already the start of the new edge.
    if (m_points.empty())
        m_points.push_back(point);
    AntLine::beginCreate(image, point, extra, step);
    m_points.push_back(m_createStart);
    clearResultText();
}

// The last vertex is the one still held by the mouse; the vertices before it are settled.
void AntPoly::dragCreate(ImageInfo*, gfx::Point point, int) {
    if (!m_points.empty())
        m_points.back() = point;
    clearResultText();
}

int AntPoly::endCreateStep(ImageInfo*, gfx::Point point, int) {
    if (m_points.size() < 2)
        return 0;
    clearResultText();
    const std::size_t n = m_points.size();
    // An edge shorter than 3 counts as a click without movement, and its end is taken back.
    if (plainLength(m_points[n - 2], m_points[n - 1]) < kMinEdge) {
        // With just two entries the start goes as well, so no lone vertex is left and the next
        // press begins the shape anew.
        if (n == 2)
            m_points.clear();
        else
            m_points.pop_back();
        return 0;
    }
    m_points.back() = point;
    return 1;
}

bool AntPoly::finishCreate(gfx::Point point) {
    if (m_points.size() < 2)
        return false;
    // Finishing on the last vertex, or less than 3 away from it, adds nothing, so a closing click
    // there does not leave a doubled vertex.
    if (plainLength(point, m_points.back()) >= kMinEdge) {
        m_points.push_back(point);
        clearResultText();
    }
    updateCenter();
    return true;
}

// Dragging.

bool AntPoly::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The factor is read and applied before the base class or rebase runs, since both steps below
    // work on an object that is moving to the image's zoom.
    const double rate = getDisplayRate(image);
    scalePointsUniform(m_points, rate);
    m_analyzed = false;
    m_axes.clear();
    if (!platform::desktop::keyState().ctrlHeld())
        return AntLine::beginDrag(image, point, handleCode);
    // The vertices now count in the image's zoom: the rest of the object follows them there.
    if (image) {
        m_segment.scale(rate);
        rebase(image);
    }
    if (editVertex(m_points, handleCode, point, m_closed))
        clearResultText();
    // False tells the caller that no drag began: a Ctrl-click is a complete edit, even when it
    // changed nothing.
    return false;
}

bool AntPoly::editVertex(std::vector<gfx::Point>& points, int handleCode, gfx::Point point, bool closed) {
    const std::size_t index = handlePart(handleCode);
    // A body code names the edge by the vertex it ends at, so inserting before that index puts the
    // point on the edge. A click between vertices 1 and 2 has part 2: the new point becomes vertex
    // 2 and the old one moves to 3. The closing edge has the vertex count as its part, hence the
    // comparison with <= and an insertion at the end.
    if (handleKind(handleCode) == handle::kBody && index <= points.size()) {
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(index), point);
        return true;
    }
    // The limit keeps a drawable shape. A closed triangle has 3 vertices, and 3 > 3 fails, so it
    // loses none; a closed quadrilateral may go down to three, an open line down to two.
    if (handleKind(handleCode) == kVertexHandle && index < points.size() &&
        points.size() > 2u + (closed ? 1u : 0u)) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    return false;
}

void AntPoly::drag(ImageInfo*, gfx::Point point) {
    const gfx::Point current = AntObject::rotatePoint(AntObject::rotatePoint(point, true), false);
    // Only the second end of the drag segment moves. getPointInEffect derives the shown vertices
    // from it, so a drag can go on for many steps without rounding errors adding up in the stored
    // list.
    m_dragSegment.x2 = current.x;
    m_dragSegment.y2 = current.y;
    updateCenter();
    const int kind = handleKind(m_dragKind);
    // Other drag kinds leave the vertices alone, so the measured values stay valid and are not
    // worked out again.
    if (kind == handle::kBody || kind == kVertexHandle)
        clearResultText();
}

bool AntPoly::endDrag(ImageInfo* image, gfx::Point point) {
    // The last step is applied first, so the release position is the one that gets committed.
    drag(image, point);
    // The commit reads the drag kind and segment and therefore comes before the base class ends
    // the drag. Each index is read once, just before it is overwritten, so the shift is applied a
    // single time.
    commitDrag(m_points, m_dragKind, [this](std::size_t i) { return getPointInEffect(i); });
    updateCenter();
    return AntLine::endDrag(image, point);
}

// Transforms.

bool AntPoly::transform(double angle, double dx, double dy) {
    return transformPoints(m_points, angle, dx, dy);
}

void AntPoly::mirror(int width) {
    // The vertices count at the object's scale, so the image width is brought to it first: 512 at
    // a rate of 2 reflects about a width of 1024.
    const int w = roundToInt(getScaleRate() * width);
    reflectPointsX(m_points, w);
    updateCenter();
    clearResultText();
    AntObject::mirror(width);
}

void AntPoly::onZoomChanged(ImageInfo* image) {
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    // Vertices are scaled by the ratio of the new rate to the old: from 1 to 2, (10,20) becomes
    // (20,40). A previous rate of 0 gives no ratio, so the vertices stay as they are.
    if (before != 0 && m_rate != before)
        scalePointsUniform(m_points, m_rate / before);
}

// Tests.

int AntPoly::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const std::size_t count = m_points.size();
    // A single vertex has no edge to test, so nothing can be grabbed before a second one stands.
    if (count < 2)
        return handle::kNone;
    const std::vector<gfx::Point> points = getPointsInEffect();
    for (std::size_t i = 1; i < count; ++i) {
        // Codes 1 and 2 mean the first and second end of the edge, 3 and 4 the edge between them.
        // Edges are tried in list order and the first hit decides.
        switch (hitTestSegment(points[i - 1], points[i], point, kHitTolerance)) {
        case 1:
            return makeHandleCode(kVertexHandle, static_cast<unsigned>(i - 1));
        case 2:
            return makeHandleCode(kVertexHandle, static_cast<unsigned>(i));
        case 3:
        case 4:
            return makeHandleCode(handle::kBody, static_cast<unsigned>(i));
        default:
            break;
        }
    }
    // The ends of the closing edge were already tested as vertices of the other edges, so only a
    // hit between them counts here.
    if (m_closed) {
        const int code = hitTestSegment(points.back(), points.front(), point, kHitTolerance);
        if (code == 3 || code == 4)
            return makeHandleCode(handle::kBody, static_cast<unsigned>(count));
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Each vertex is tested where it shows now, and one outside settles the answer. An empty list has
// none outside and yields true.
bool AntPoly::isInside(const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (!isInsidePolygon(getPointInEffect(i), polygon))
            return false;
    return true;
}

bool AntPoly::snapPoint(gfx::Point& point) const {
    const std::size_t count = m_points.size();
    if (count < 2)
        return false;
    const std::vector<gfx::Point> points = getPointsInEffect();
    // Vertices are tried before edges: a point near a corner is also near its edges, and would
    // otherwise land beside the corner instead of on it.
    for (const gfx::Point& p : points) {
        if (isNearPoint(p, point, kHitTolerance)) {
            point = p;
            return true;
        }
    }
    const auto onEdge = [&](gfx::Point a, gfx::Point b) {
        const LineSegment edge(a, b);
        // LineSegment::hitTest numbers its results differently from hitTestSegment in the hit test
        // above: here 1 stands for the stretch between the ends.
        if (edge.hitTest(point, kHitTolerance) != 1)
            return false;
        int side = 0;
        // The point is rewritten only on a hit, so a failed snap hands the caller's point back
        // unchanged.
        point = edge.perpendicularFootWithSide(point, side);
        return true;
    };
    for (std::size_t i = 1; i < count; ++i)
        if (onEdge(points[i - 1], points[i]))
            return true;
    return m_closed && onEdge(points.back(), points.front());
}

// Drawing.

PointList AntPoly::viewPoints(ImageInfo* image, int& angle, gfx::Point& centre) const {
    PointList points = getPointsInEffect();
    pointsToView(points, image, angle, centre);
    return points;
}

void AntPoly::drawLastEdgeCaption(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const PointList& view,
                                  bool handles) {
    if (view.size() < 2)
        return;
    // The caption follows the last two vertices in the list; for a closed shape that is the edge
    // before the closing one.
    const gfx::Point a = view[view.size() - 2], b = view.back();
    drawCaption(antiAlias, dc, image, {a.x, a.y, b.x, b.y}, handles);
}

// The plain polyline.

std::unique_ptr<AntObject> AntPolyLine::clone() const {
    // The shape goes in through the constructor because copy does not take m_closed over.
    auto copied = std::make_unique<AntPolyLine>(m_closed);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntPolyLine::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                       bool handles, int, int) {
    int angle = 0;
    gfx::Point centre;
    const PointList view = viewPoints(image, angle, centre);
    drawPolygon(antiAlias, dc, view, m_closed, handles, m_color, getLineWidth(image), m_drawType,
                getContrastColor(), 0, angle, centre);
    drawLastEdgeCaption(antiAlias, dc, image, view, handles);
}

// The polyline length.

AntJoint::AntJoint() : Cloneable(false) {}
AntJoint::~AntJoint() = default;

int AntJoint::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const std::size_t count = m_points.size();
    if (count < 2)
        return handle::kNone;
    const std::vector<gfx::Point> points = getPointsInEffect();
    // The bare handle kind equals a vertex code with index 0, since the index sits in the high
    // half.
    if (isNearPoint(points[0], point, kHitTolerance))
        return kVertexHandle;
    // An edge hit is only remembered while the loop goes on, so a vertex further along still wins
    // over it. If several edges are hit, the last one is reported.
    std::size_t body = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const int code = LineSegment(points[i - 1], points[i]).hitTest(point, kHitTolerance);
        if (code == 3)
            return makeHandleCode(kVertexHandle, static_cast<unsigned>(i));
        if (code == 1)
            body = i;
    }
    if (body != 0)
        return makeHandleCode(handle::kBody, static_cast<unsigned>(body));
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntJoint::snapPoint(gfx::Point&) const {
    return false;
}

void AntJoint::clearResultText() {
    AntPoly::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntJoint::getMeasureResult(ImageInfo* image, int) {
    if (!m_result)
        m_result = std::make_unique<MeasureDistance>();
    // Measuring happens on demand: a valid result is reused until clearResultText invalidates it.
    // Without an image the object is returned as it stands, so callers have to check its validity.
    if (!m_result->isValid() && image)
        m_result->measurePolyline(*image, getPointsInEffect(), getScaleRate(), 0);
    return m_result.get();
}

void AntJoint::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                    bool handles, int resultMode, int) {
    // The number is counted up before the empty test, so an object without vertices still uses one
    // and the numbers of those after it do not depend on that.
    if (formatter)
        ++formatter->labelNumber;
    if (m_points.empty())
        return;
    PointList view;
    int angle = 0;
    gfx::Point centre;
    for (std::size_t i = 0; i < m_points.size(); ++i)
        view.push_back(pointToView(getPointInEffect(i), image, angle, centre));
    drawPolygon(antiAlias, dc, view, false, handles, m_color, getLineWidth(image), m_drawType,
                getContrastColor(), 0, 0, {0, 0});
    // In the number mode the running number stands at the first vertex and takes the place of the
    // measured text.
    if (formatter && formatter->getDisplayMode(modalityOf(image), getTypeName()) == kAntPolyNumberDisplayMode)
        drawNumberInColor(dc, image, view.front(), formatter->labelNumber, m_color);
    else
        drawResultForLine(dc, image, resultMode, formatter,
                          LineSegment(getPointInEffect(0), getPointInEffect(1)), handles, true, kJointText);
}

// The polygonal region of interest.

AntPolyROI::AntPolyROI() : Cloneable(true) {}
AntPolyROI::~AntPolyROI() = default;

void AntPolyROI::beginCreate(ImageInfo* image, gfx::Point point, int, int) {
    AntObject::onZoomChanged(image);
    if (m_points.empty()) {
        // A press places no vertex here; it only starts or moves the rubber band, and the release
        // in endCreateStep fixes the point.
        m_fixedCount = 0;
        m_rubberBand = std::make_unique<gfx::Point>(point);
    } else if (m_rubberBand) {
        *m_rubberBand = point;
    }
    clearResultText();
}

void AntPolyROI::dragCreate(ImageInfo*, gfx::Point point, int) {
    if (m_rubberBand)
        *m_rubberBand = point;
    clearResultText();
}

int AntPolyROI::endCreateStep(ImageInfo*, gfx::Point point, int) {
    if (!m_rubberBand)
        return 0;
    clearResultText();
    *m_rubberBand = point;
    // The box is half open: about a vertex at x = 10 the values 7 to 12 count as the same spot and
    // 13 does not. The click is still accepted with 1, but nothing is added.
    for (const gfx::Point& v : m_points) {
        if (point.x >= v.x - kClickBox && point.x < v.x + kClickBox && point.y >= v.y - kClickBox &&
            point.y < v.y + kClickBox)
            return 1;
    }
    // A new click after stepping back discards the vertices beyond the cursor. With 5 vertices and
    // the cursor at 3, the list is cut to 3 and the new point becomes the fourth, so stepForward
    // has nothing left to restore.
    if (m_points.size() > m_fixedCount)
        m_points.resize(m_fixedCount);
    m_points.push_back(point);
    m_fixedCount = static_cast<unsigned>(m_points.size());
    return 1;
}

bool AntPolyROI::finishCreate(gfx::Point point) {
    if (m_fixedCount < 3)
        return false;
    if (m_points[m_fixedCount - 1] != point) {
        m_points.resize(m_fixedCount);
        m_points.push_back(point);
    }
    // Clearing comes before the analysis, because analyzeAxes returns at once while the old
    // analysis is still marked as done.
    clearResultText();
    analyzeAxes();
    // Without a rubber band isStepMode turns false, and stepping and further clicks return 0.
    m_rubberBand.reset();
    m_fixedCount = 0;
    updateCenter();
    return true;
}

int AntPolyROI::stepBackward() {
    if (!m_rubberBand)
        return 0;
    if (m_fixedCount == 0)
        return 3;
    // Only the cursor moves; the vertex stays in the list for stepForward. Starting from 3 fixed
    // vertices, successive calls return 2, 2 and 3, and further ones stay at 3.
    --m_fixedCount;
    return m_fixedCount == 0 ? 3 : 2;
}

int AntPolyROI::stepForward() {
    if (m_rubberBand && m_fixedCount < m_points.size()) {
        ++m_fixedCount;
        return 1;
    }
    return 0;
}

int AntPolyROI::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (step >= 0)
        return handle::kNone;
    return AntPoly::hitTest(image, point, extra, step);
}

bool AntPolyROI::snapPoint(gfx::Point&) const {
    return false;
}

void AntPolyROI::clearResultText() {
    AntPoly::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntPolyROI::getMeasureResult(ImageInfo* image, int mode) {
    if (mode != 0)
        return nullptr;
    if (!m_result)
        m_result = std::make_unique<MeasureROI>();
    if (!m_result->isValid() && image) {
        std::vector<gfx::Point> points = getPointsInEffect();
        // The axes are passed as the last analysis left them. This method does not run analyzeAxes
        // itself; finishCreate and a draw outside creation do.
        m_result->measurePolygon(*image, points, getScaleRate() / image->getMagnificationFactor(),
                                 m_axes.isValid(), m_axes.longAxis(), m_axes.shortAxis());
    }
    return m_result.get();
}

void AntPolyROI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (formatter)
        ++formatter->labelNumber;
    // A step of 0 or more marks a polygon still being created: it is drawn open, without a fresh
    // analysis, and only up to the cursor.
    const bool creating = step >= 0;
    if (!creating)
        analyzeAxes();
    const std::size_t shown =
        creating ? std::min<std::size_t>(m_fixedCount, m_points.size()) : m_points.size();
    // With nothing fixed there is no last vertex for the rubber line to start from, and
    // view.back() below needs one.
    if (shown == 0)
        return;
    int angle = 0;
    gfx::Point centre;
    drawRegionAxes(dc, image, m_axes);
    PointList view = getPointsInEffect();
    view.resize(shown);
    pointsToView(view, image, angle, centre);
    const int width = getLineWidth(image);
    drawPolygon(antiAlias, dc, view, !creating, handles, m_color, width, m_drawType, getContrastColor(), 0,
                angle, centre);
    // The rubber line runs from the last fixed vertex to the pointer, which is not yet part of the
    // list.
    if (creating && m_rubberBand) {
        PointList band{*m_rubberBand};
        pointsToView(band, image, angle, centre);
        drawLineBetween(antiAlias, dc, view.back(), band.front(), false, m_color, width, m_drawType,
                        getContrastColor(), 0, angle, centre);
    }
    if (formatter &&
        formatter->getDisplayMode(modalityOf(image), getTypeName()) == kAntPolyNumberDisplayMode) {
        // The number is drawn straight into the view, so the centroid is converted first; the
        // result text below gets the unconverted centroid.
        PointList at{m_centroid};
        pointsToView(at, image, angle, centre);
        drawNumber(dc, image, at.front(), formatter->labelNumber);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, m_centroid, handles, true, kPolygonText);
    }
}

// The polygonal shutter.

bool AntPolyLineShutter::finishCreate(gfx::Point point) {
    if (m_points.size() < 2)
        return false;
    if (plainLength(point, m_points.back()) >= kMinEdge) {
        m_points.push_back(point);
        clearResultText();
    }
    // A shutter built open turns into a closed outline here, whichever shape it was constructed
    // with.
    m_closed = true;
    return true;
}

bool AntPolyLineShutter::getVertices(std::vector<gfx::Point>& vertices) const {
    // The stored list is handed out, so a drag under way reaches the image's shutter only once
    // endDrag has committed it.
    vertices = m_points;
    return true;
}

void AntPolyLineShutter::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                              bool handles, int, int) {
    PointList zoomed;
    zoomed.reserve(m_points.size());
    for (std::size_t i = 0; i < m_points.size(); ++i)
        zoomed.push_back(toZoomPoint(image, getPointInEffect(i)));
    // Without an image there is nothing to cover: an empty image box would mask the inside.
    const gfx::Rect imageBox = image ? image->getDisplayRect() : gfx::Rect{};
    drawPolygonShutter(antiAlias, dc, zoomed, m_closed, handles, m_color, getLineWidth(image), imageBox,
                       m_maskActive && image, m_drawType, getContrastColor(), 0);
    drawLastEdgeCaption(antiAlias, dc, image, zoomed, handles);
}
