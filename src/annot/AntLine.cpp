/*
 * Keeps one straight segment in m_segment and carries it through creation, dragging, turning,
 * storage, hit tests and drawing. A drag in progress is held apart in m_dragKind and
 * m_dragSegment; getLine() combines them with the segment, and endDrag writes the combination
 * back. The object's centre has to follow the middle of the segment, so code that reshapes the
 * line sets it again. Drawing takes the line in effect to the view first and passes the turn on as
 * an angle and a centre.
 */
#include "annot/AntLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "annot/Annotation.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kStartKey = "START";
constexpr const char* kEndKey = "END";
/// How far beyond the second end a caption starts, beyond the line width.
constexpr int kCaptionGap = 3;
/// The result-text kind of the drawers that shows the result's own label.
constexpr int kPlainResult = -1;

gfx::Point middle(const LineSegment& s) {
    return s.getCenter();
}

} // namespace

void AntLine::copy(const AntLine& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    // Taken from the source's m_segment and not from getLine(), so a drag still under way on the
    // source is not copied. The factor goes only to copyFrom.
    m_segment = source.m_segment;
    if (dx != 0 || dy != 0)
        m_segment.offsetBy(toStoredPoint(dx, dy));
}

// Reads m_segment, not the line in effect; while a drag runs, drag() sets the centre itself.
void AntLine::setCenterToMiddle() {
    setCenter(middle(m_segment));
}

bool AntLine::setSegment(gfx::Point first, gfx::Point second, double zoom, double magnification) {
    m_segment = LineSegment(first, second);
    setCenterToMiddle();
    rebaseToMagnification(magnification);
    // Assigned after the rebase, so the caller's zoom is the rate that stays.
    m_rate = zoom;
    return true;
}

bool AntLine::setSegment(ImageInfo* image, gfx::Point first, gfx::Point second) {
    return setSegment(first, second, image ? image->getZoom(false) : 1.0,
                      image ? image->getMagnificationFactor() : 1.0);
}

// Computed afresh on each call and written nowhere, so it can be read repeatedly during a drag;
// endDrag makes the result permanent.
LineSegment AntLine::getLine() const {
    return annot::internal::applyDrag(m_segment, handleKind(m_dragKind), m_dragSegment.firstEnd(),
                                      m_dragSegment.secondEnd());
}

gfx::Point AntLine::getAnchorPoint() const {
    return getLine().firstEnd();
}

bool AntLine::transform(double angle, double dx, double dy) {
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    m_segment.offsetBy(delta);
    // The angle is the degree to reach, not a step: at 30 degrees, a call with 45 turns the ends
    // by 15. setDegree must therefore come after this difference is taken.
    const int turn = roundToInt(angle - getDegree());
    // Taken after the offset, so the line turns about its new middle.
    const gfx::Point about = middle(m_segment);
    const gfx::Point first = ::rotatePoint(m_segment.firstEnd(), about, turn);
    const gfx::Point second = ::rotatePoint(m_segment.secondEnd(), about, turn);
    m_segment = LineSegment(first, second);
    setDegree(angle);
    return true;
}

// Persistence.

void AntLine::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, kStartKey, m_segment.firstEnd());
    ini.setPoint(section, kEndKey, m_segment.secondEnd());
}

bool AntLine::loadIni(IniFile& ini, const std::string& section) {
    // The base fields load first; if they fail, the segment stays as it was.
    if (!AntObject::loadIni(ini, section))
        return false;
    // An end whose key is absent falls back to (0, 0), and the load still succeeds.
    m_segment = LineSegment(ini.getPoint(section, kStartKey, {0, 0}), ini.getPoint(section, kEndKey, {0, 0}));
    setCenterToMiddle();
    return true;
}

void AntLine::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("start", m_segment.firstEnd());
    stream.writeXmlPoint("end", m_segment.secondEnd());
}

void AntLine::writeGraphic(SFElementSet& set) const {
    addLineGraphic(set, m_segment);
}

// Creation and dragging.

void AntLine::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    m_segment = LineSegment(point, point);
}

void AntLine::dragCreate(ImageInfo* image, gfx::Point point, int) {
    const DoublePoint at = toImagePoint(image, getAnchorPoint().x, getAnchorPoint().y);
    // A rule in force takes precedence: it returns before the Shift constraint is looked at.
    if (const int rule = annot::ultrasoundLineRule(image, {roundToInt(at.x), roundToInt(at.y)})) {
        // From (10, 20) with the pointer at (50, 35), the horizontal rule puts the end at (50,
        // 20); the other puts it at (10, 35).
        if (rule == annot::kHorizontalLineRule)
            m_segment.x2 = point.x, m_segment.y2 = m_segment.y1;
        else
            m_segment.x2 = m_segment.x1, m_segment.y2 = point.y;
        setCenterToMiddle();
        clearResultText();
        return;
    }
    const gfx::Point end = platform::desktop::keyState().shiftHeld()
                               ? constrainPointRotated(m_segment.firstEnd(), point, false)
                               : point;
    m_segment.x2 = end.x;
    m_segment.y2 = end.y;
    setCenterToMiddle();
    clearResultText();
}

// The last point goes through dragCreate first, so the length is judged after any constraint.
// Under the horizontal rule, a trace from (10, 10) to (10, 40) ends at (10, 10), has length 0 and
// returns 0.
int AntLine::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    return m_segment.getLength() < 1.0 ? 0 : 2;
}

bool AntLine::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // storedCaptionRect divides by this rate to get from view to stored units; multiplying takes
    // the segment the other way, to the view's scale, before the base starts the drag.
    m_segment.scale(getDisplayRate(image));
    const bool begun = AntObject::beginDrag(image, point, handleCode);
    // The fixed end is where a Shift drag holds the moved one to an axis.
    if (handleKind(handleCode) == handle::kFirstEnd)
        setDragStart(m_segment.secondEnd());
    else if (handleKind(handleCode) == handle::kSecondEnd)
        setDragStart(m_segment.firstEnd());
    return begun;
}

void AntLine::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // With an end grabbed, the centre follows the middle of the line as endDrag would store it;
    // m_segment itself does not change here.
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kFirstEnd || kind == handle::kSecondEnd)
        setCenter(middle(getLine()));
    else
        setCenter(middle(m_dragSegment));
    clearResultText();
}

bool AntLine::endDrag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // Must run after the base has taken the last point and before AntObject::endDrag, while the
    // drag fields still describe this drag.
    m_segment = getLine();
    setCenterToMiddle();
    return AntObject::endDrag(image, point);
}

void AntLine::mirror(int width) {
    // The width is brought to the segment's scale before reflecting. Each end keeps its role, so a
    // line pointing right points left afterwards.
    const int w = roundToInt(width * getScaleRate());
    m_segment.x1 = geometry::reflect(w, m_segment.x1);
    m_segment.x2 = geometry::reflect(w, m_segment.x2);
    setCenterToMiddle();
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntLine::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (!image)
        return handle::kNone;
    const int code = hitTestLine(getLine(), point, kHitTolerance);
    return code != handle::kNone ? code : AntObject::hitTest(image, point, extra, step);
}

bool AntLine::isInside(const gfx::Rect& area) const {
    // Normalised so that an area dragged up or to the left also works.
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    const LineSegment line = getLine();
    return isInsidePolygon(line.firstEnd(), polygon) && isInsidePolygon(line.secondEnd(), polygon);
}

bool AntLine::snapPoint(gfx::Point& point) const {
    // Snapping works on a copy in the object's unturned frame; the caller's point changes only on
    // a hit, after being turned back.
    gfx::Point snapped = AntObject::rotatePoint(point, true);
    if (!snapToSegment(getLine(), snapped)) {
        return false;
    }
    point = AntObject::rotatePoint(snapped, false);
    return true;
}

bool AntLine::intersects(const AntObject& other) const {
    const auto* line = dynamic_cast<const AntLine*>(&other);
    return line && getLine().intersects(line->getLine());
}

// Drawing.

LineSegment AntLine::viewLine(ImageInfo* image, int& angle, gfx::Point& centre) const {
    return LineSegment(rectToView(getLine().asRect(), image, angle, centre));
}

// For a view line from (10, 10) to (50, 20) with width 2, |dx| 40 exceeds |dy| 10 and the gap is
// 5, so the anchor is (55, 20) with kAnchorMiddle. Equal extents count as steep.
gfx::Point AntLine::captionAnchor(const LineSegment& view, int width, int& flags) {
    gfx::Point anchor = view.secondEnd();
    if (!view.isValid()) {
        flags = kAnchorCentre | kAnchorMiddle;
        return anchor;
    }
    const int gap = width + kCaptionGap;
    // getWidth and getHeight are |dx| and |dy|.
    if (view.getWidth() > view.getHeight()) {
        const bool rightwards = view.x1 <= view.x2;
        // Added in 64 bits and then clamped, since an end near the int limits would overflow.
        anchor.x = geometry::clampToInt(std::int64_t{anchor.x} + (rightwards ? gap : -gap));
        flags = rightwards ? kAnchorMiddle : kAnchorMiddle | kAnchorRight;
    } else {
        // View y grows downwards, so a smaller second y means the line points up.
        const bool upwards = view.y1 > view.y2;
        anchor.y = geometry::clampToInt(std::int64_t{anchor.y} + (upwards ? -gap : gap));
        flags = upwards ? kAnchorCentre | kAnchorBottom : kAnchorCentre;
    }
    return anchor;
}

gfx::Rect AntLine::storedCaptionRect(const gfx::Rect& box, ImageInfo* image, const LineSegment& view) const {
    const double rate = image ? getDisplayRate(image) : 1.0;
    // A rate of practically zero counts as 1 to avoid dividing by it.
    const double f = std::fabs(rate) < geometry::kDoubleMin ? 1.0 : 1.0 / rate;
    // Scaled about its own centre, then carried from the view's second end to the line's.
    const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
    const double hw = (double(box.right) - box.left) / 2 * f, hh = (double(box.bottom) - box.top) / 2 * f;
    const gfx::Point end = getLine().secondEnd();
    const std::int64_t mx = std::int64_t{end.x} - view.x2, my = std::int64_t{end.y} - view.y2;
    const auto moved = [](double v, std::int64_t by) { return geometry::clampToInt(roundToInt(v) + by); };
    // With rate 2, box (100, 50, 140, 70), view end (96, 60) and line end (48, 30), the half sizes
    // become 10 and 5 about (120, 60), and the shift of (-48, -30) gives (62, 25, 82, 35).
    return {moved(cx - hw, mx), moved(cy - hh, my), moved(cx + hw, mx), moved(cy + hh, my)};
}

bool AntLine::hitsCaption(ImageInfo* image, gfx::Point point) const {
    if (m_captionRect.isEmpty())
        return false;
    return isInsidePolygon(point, getViewCorners(image, getLine().secondEnd()));
}

void AntLine::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                   int, int) {
    int angle = 0;
    gfx::Point centre;
    const LineSegment view = viewLine(image, angle, centre);
    drawLine(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, getContrastColor(), 0,
             angle, centre);
}

// The centre line.

void AntCenterLine::draw(bool, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool, int, int) {
    int angle = 0;
    gfx::Point centre;
    LineSegment view = viewLine(image, angle, centre);
    // A line without length has no direction to extend along.
    if (!view.isValid())
        return;
    // The extension works on view coordinates, hence after viewLine; without an image the line
    // keeps its own length.
    if (image)
        view.extendToRect(image->getDisplayRect());
    drawDottedLine(dc, view, m_color, 1, angle, centre);
}

// Passes the line in effect, so the figure follows a drag; drag() clears the result text at each
// move.
void AntLine::drawMeasured(gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, bool handles,
                           int resultMode, const Figure& figure) {
    drawMeasuredLine(dc, image, formatter, getLine(), handles, resultMode, kPlainResult, figure);
}
