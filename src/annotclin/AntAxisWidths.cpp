/*
 * Keeps a centre line and two point pairs in stored units, and carries them through creation,
 * dragging, transformation, storage and drawing. While a drag is under way the stored segments
 * stay as they are and getSegment returns the moved version; endDrag then writes that version
 * back. Stored forms hold a copy of the centre line laid on each point, and loading recovers the
 * point as the midpoint of that copy. The object's centre is derived from the centre line, so code
 * that changes the line calls centreOnCentreLine or moves both by the same amount.
 */
#include "annotclin/AntAxisWidths.h"

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureResult.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

constexpr const char* kCentreStart = "CENTER_START";
constexpr const char* kCentreEnd = "CENTER_END";
/// A creation segment this long or shorter (in pixels) is discarded.
constexpr double kShortestSegment = 2;
/// The tick length of a pair drawn as ticks, in stored units at display rate 1.
constexpr double kTickLength = 40;
/// How far the handles of the dotted centre line sit inside its ends, in view pixels.
constexpr int kCentreHandleInset = 6;

// Shifts the line without changing its length or direction. For the line (100,0)-(100,200) and the
// point (40,90) the midpoint is (100,100), the shift (-60,-10) and the marker (40,-10)-(40,190).
LineSegment markerOf(const LineSegment& centre, gfx::Point point) {
    const gfx::Point mid = centre.getCenter();
    LineSegment marker = centre;
    marker.offset(std::int64_t{point.x} - mid.x, std::int64_t{point.y} - mid.y);
    return marker;
}

} // namespace

AntAxisWidths::AntAxisWidths() = default;
AntAxisWidths::~AntAxisWidths() = default;

// Gives write access to the stored segment, without the drag applied. A part number other than the
// two pairs falls to the centre line, so callers must check the range first.
LineSegment& AntAxisWidths::segmentRef(int part) {
    switch (part) {
    case kFirstPairPart:
        return m_first;
    case kSecondPairPart:
        return m_second;
    default:
        return m_centre;
    }
}

LineSegment AntAxisWidths::getSegment(int part) const {
    const LineSegment& stored = part == int(kFirstPairPart)    ? m_first
                                : part == int(kSecondPairPart) ? m_second
                                                               : m_centre;
    // Zero means no drag is under way. While another part is being dragged, this one is returned
    // as stored.
    if (m_dragKind == 0 || int(handlePart(m_dragKind)) != part) {
        return stored;
    }
    // The drag is applied to the returned value alone, so repeated calls during one drag do not
    // add up.
    return applyDrag(stored, handleKind(m_dragKind), m_dragSegment.firstEnd(), m_dragSegment.secondEnd());
}

LineSegment AntAxisWidths::markerAt(gfx::Point point) const {
    return markerOf(getSegment(int(kCentrePart)), point);
}

std::vector<gfx::Point> AntAxisWidths::getPoints() const {
    return {m_first.firstEnd(), m_first.secondEnd(), m_second.firstEnd(), m_second.secondEnd()};
}

// Starts from the vertical line through the middle of the stored image and turns it against the
// image's rotation, so that displaying the rotated image brings it upright again. A 512 by 400
// image at rate 1 without rotation gives (256,0)-(256,400); at a rotation of 90 the stored line is
// horizontal through (256,200).
LineSegment AntAxisWidths::getDefaultCenterLine(ImageInfo* image) const {
    if (!image) {
        return {};
    }
    const gfx::Size size = image->getImageSize(false);
    const int w = geometry::roundToInt(size.cx * getScaleRate());
    const int h = geometry::roundToInt(size.cy * getScaleRate());
    const DoublePoint about{double(w / 2), double(h / 2)};
    // Mirroring reverses the sense of the rotation, so the compensating turn changes sign. Adding
    // 360 leaves the direction unchanged.
    const double turn = image->isMirrored() ? 360 + image->getRotation() : 360 - image->getRotation();
    const DoublePoint top = rotateDoublePoint({double(w / 2), 0}, about, turn);
    const DoublePoint bottom = rotateDoublePoint({double(w / 2), double(h)}, about, turn);
    return LineSegment(geometry::truncateToInt(top.x), geometry::truncateToInt(top.y),
                       geometry::truncateToInt(bottom.x), geometry::truncateToInt(bottom.y));
}

void AntAxisWidths::setGeometry(const LineSegment& centre, const LineSegment& first,
                                const LineSegment& second, double zoom) {
    m_centre = centre;
    m_first = first;
    m_second = second;
    m_rate = zoom;
    // Has to come after m_centre is assigned, since the object's centre is read from it.
    centreOnCentreLine();
}

void AntAxisWidths::centreOnCentreLine() {
    setCenter(m_centre.getCenter());
}

// The limit itself counts as too short: (10,10)-(12,10) is refused, (10,10)-(13,10) is kept.
bool AntAxisWidths::isTooShort(const LineSegment& segment) {
    return segment.getLength() <= kShortestSegment;
}

void AntAxisWidths::copy(const AntAxisWidths& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_centre = source.m_centre;
    m_first = source.m_first;
    m_second = source.m_second;
    if (dx != 0 || dy != 0) {
        // The shift is converted once and applied to the three segments alike, so the points keep
        // their places relative to the centre line.
        const gfx::Point delta = toStoredPoint(dx, dy);
        for (LineSegment* s : {&m_centre, &m_first, &m_second}) {
            s->offsetBy(delta);
        }
    }
    m_shown = source.m_shown;
}

// Stored forms.

void AntAxisWidths::saveMarkers(IniFile& ini, const std::string& section,
                                const char* const (&keys)[4][2]) const {
    ini.setPoint(section, kCentreStart, m_centre.firstEnd());
    ini.setPoint(section, kCentreEnd, m_centre.secondEnd());
    // The four points come in the same order as the rows of keys, which is what ties each key pair
    // to its point. Changing the order in getPoints would change the stored forms too.
    const std::vector<gfx::Point> points = getPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const LineSegment marker = markerAt(points[i]);
        ini.setPoint(section, keys[i][0], marker.firstEnd());
        ini.setPoint(section, keys[i][1], marker.secondEnd());
    }
}

void AntAxisWidths::loadMarkers(IniFile& ini, const std::string& section, const char* const (&keys)[4][2]) {
    m_centre =
        LineSegment(ini.getPoint(section, kCentreStart, {0, 0}), ini.getPoint(section, kCentreEnd, {0, 0}));
    gfx::Point points[4];
    for (int i = 0; i < 4; ++i) {
        // Undoes markerAt, which puts the marker's midpoint on the point: (40,-10)-(40,190) gives
        // back (40,90). The marker's own length and direction are dropped.
        points[i] =
            LineSegment(ini.getPoint(section, keys[i][0], {0, 0}), ini.getPoint(section, keys[i][1], {0, 0}))
                .getCenter();
    }
    m_first = LineSegment(points[0], points[1]);
    m_second = LineSegment(points[2], points[3]);
}

void AntAxisWidths::writeXmlMarkers(ZubStream& stream, const char* const (&names)[4]) const {
    const auto group = [&](const char* name, const LineSegment& s) {
        // The group object lives until the lambda returns, so both points are written while it is
        // open.
        XMLGroup element(&stream, name);
        stream.writeXmlPoint("start", s.firstEnd());
        stream.writeXmlPoint("end", s.secondEnd());
    };
    group("center", m_centre);
    const std::vector<gfx::Point> points = getPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        group(names[i], markerAt(points[i]));
    }
}

void AntAxisWidths::writeGraphic(SFElementSet& set) const {
    // Stops at the first item that cannot be added. Items added before that are not taken out
    // here.
    if (!addLineGraphic(set, m_centre)) {
        return;
    }
    for (const gfx::Point& p : getPoints()) {
        if (!addLineGraphic(set, markerAt(p))) {
            return;
        }
    }
}

// Creation and editing.

void AntAxisWidths::beginPairStep(ImageInfo* image, gfx::Point point, int step) {
    if (step == 0) {
        m_centre = getDefaultCenterLine(image);
        // Both ends start on the mouse point, so dragCreate has only the second end to move.
        m_first = LineSegment(point, point);
    } else if (step == 1) {
        m_second = LineSegment(point, point);
    }
}

int AntAxisWidths::endPairStep(ImageInfo* image, gfx::Point point, int step) {
    // Brings the pair up to the release position before its length is judged.
    dragCreate(image, point, step);
    if (step == 0) {
        return isTooShort(m_first) ? 0 : 1;
    }
    if (step == 1 && isTooShort(m_second)) {
        return 0;
    }
    // Reached only when the creation is complete; a refused pair leaves the object's centre
    // untouched.
    centreOnCentreLine();
    return 2;
}

void AntAxisWidths::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step == 0) {
        m_first.x2 = point.x, m_first.y2 = point.y;
    } else if (step == 1) {
        m_second.x2 = point.x, m_second.y2 = point.y;
    }
    clearResultText();
}

bool AntAxisWidths::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The three segments are scaled by the same factor before the base starts the drag, so they
    // stay in proportion while getSegment combines them with the drag positions.
    const double a = getDisplayRate(image);
    for (LineSegment* s : {&m_centre, &m_first, &m_second}) {
        s->scale(a);
    }
    return AntObject::beginDrag(image, point, handleCode);
}

void AntAxisWidths::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    // These kinds change a segment and so the measured widths. Other handle kinds keep the result.
    if (kind == handle::kBody || kind == handle::kFirstEnd || kind == handle::kSecondEnd) {
        clearResultText();
    }
}

bool AntAxisWidths::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const int part = int(handlePart(m_dragKind));
    // segmentRef would map a higher part number to the centre line and overwrite it, hence the
    // range check.
    if (part <= int(kSecondPairPart)) {
        // Must be read before AntObject::endDrag closes the drag, because getSegment applies the
        // movement only while m_dragKind names this part.
        const LineSegment moved = getSegment(part);
        segmentRef(part) = moved;
    }
    centreOnCentreLine();
    return AntObject::endDrag(image, point);
}

void AntAxisWidths::mirror(int width) {
    // The width is brought to stored units first, since the segments are reflected in those units.
    // Just x changes, and each end keeps its role as first or second.
    const int w = geometry::roundToInt(width * getScaleRate());
    for (LineSegment* s : {&m_centre, &m_first, &m_second}) {
        s->x1 = geometry::reflect(w, s->x1);
        s->x2 = geometry::reflect(w, s->x2);
    }
    centreOnCentreLine();
    clearResultText();
    AntObject::mirror(width);
}

bool AntAxisWidths::transform(double angle, double dx, double dy) {
    // The shift returned by moveCenter is given to the segments as well, so they travel with the
    // object's centre.
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    for (LineSegment* s : {&m_centre, &m_first, &m_second}) {
        s->offsetBy(delta);
    }
    // Turns about the midpoint of the line already moved, by the step from the current degree to
    // the new one. The angle is therefore absolute, and setDegree has to follow, or that step
    // would be lost.
    rotateSegments({&m_centre, &m_first, &m_second}, m_centre.getCenter(), wholeTurn(getDegree(), angle));
    setDegree(angle);
    return true;
}

int AntAxisWidths::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (m_shown) {
        if (const int code = hitTestLine(getSegment(kCentrePart), point, kHitTolerance)) {
            return code;
        }
        const struct {
            unsigned part;
            int minStep;
        } pairs[] = {{kFirstPairPart, 1}, {kSecondPairPart, 2}};
        for (const auto& pair : pairs) {
            // Leaves out pairs that creation has not reached: step 0 tests neither, step 1 the
            // first pair, step 2 both. With -1 both are tested.
            if (step != -1 && step < pair.minStep) {
                continue;
            }
            const LineSegment s = getSegment(int(pair.part));
            if (isNearPoint(s.firstEnd(), point, kHitTolerance)) {
                return makeHandleCode(handle::kFirstEnd, pair.part);
            }
            if (isNearPoint(s.secondEnd(), point, kHitTolerance)) {
                return makeHandleCode(handle::kSecondEnd, pair.part);
            }
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

void AntAxisWidths::clearResultText() {
    AntObject::clearResultText();
    // There is no result before the first measurement, so null is an ordinary case here.
    if (MeasureResult* result = currentResult()) {
        result->invalidate();
    }
}

// Drawing.

LineSegment AntAxisWidths::toView(const LineSegment& segment, ImageInfo* image, int& angle,
                                  gfx::Point& centre) const {
    return LineSegment(rectToView(segment.asRect(), image, angle, centre));
}

void AntAxisWidths::drawDottedCentre(gfx::Dc* dc, ImageInfo* image, const LineSegment& viewCentre,
                                     bool handles, std::vector<gfx::Point>& handleList) {
    // The handle points are added whether or not handles are drawn, so the list starts with these
    // two in either case. A view line (200,0)-(200,400) gives (200,6) and (200,394).
    handleList.push_back({viewCentre.x1, viewCentre.y1 + kCentreHandleInset});
    handleList.push_back({viewCentre.x2, viewCentre.y2 - kCentreHandleInset});
    if (handles && image) {
        LineSegment across = viewCentre;
        across.extendToRect(image->getDisplayRect());
        drawDottedLine(dc, across, m_color, 1, 0, {});
    }
}

void AntAxisWidths::drawTickPair(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const LineSegment& viewCentre,
                                 const LineSegment& pair, gfx::ColorRef color, gfx::ColorRef contrast,
                                 std::vector<gfx::Point>& handles) {
    int angle = 0;
    gfx::Point centre;
    const LineSegment view = toView(pair, image, angle, centre);
    handles.push_back(view.firstEnd());
    handles.push_back(view.secondEnd());
    // Scaled to the view, so the ticks grow and shrink with the image: at a display rate of 0.5
    // they are 20 pixels long.
    const double length = kTickLength * getDisplayRate(image);
    const LineSegment left = viewCentre.centeredAt(view.firstEnd(), length);
    const LineSegment right = viewCentre.centeredAt(view.secondEnd(), length);
    // The ticks are parallel to the centre line and the connector is perpendicular to them. When
    // the two points lie at different heights along that line it cannot pass through both, so the
    // guide lines below link its ends to the points.
    const LineSegment connector = left.perpendicularBetween(right);
    const int width = getLineWidth(image);
    drawGuideLine(dc, image, LineSegment(connector.firstEnd(), view.firstEnd()), color, width, angle, centre);
    drawGuideLine(dc, image, LineSegment(connector.secondEnd(), view.secondEnd()), color, width, angle,
                  centre);
    drawGuideLine(dc, image, connector, color, width, angle, centre);
    for (const LineSegment& tick : {left, right}) {
        drawLine(antiAlias, dc, tick, false, color, width, m_drawType, contrast, 0, angle, centre);
    }
}

AntAxisWidths::TickPairs AntAxisWidths::drawTickPairs(bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                                                      bool handles, int step, const PairColors& colors) {
    TickPairs drawn;
    const LineSegment centreLine = getSegment(int(kCentrePart));
    // The ticks take their direction from the centre line, so without a valid one the empty result
    // is returned.
    if (!centreLine.isValid()) {
        return drawn;
    }
    const LineSegment viewCentre = toView(centreLine, image, drawn.angle, drawn.centre);
    drawDottedCentre(dc, image, viewCentre, handles, drawn.handles);
    const LineSegment first = getSegment(int(kFirstPairPart));
    if (first.isValid()) {
        drawTickPair(antiAlias, dc, image, viewCentre, first, colors.first, colors.firstContrast,
                     drawn.handles);
    }
    const LineSegment second = getSegment(int(kSecondPairPart));
    // Step 0 is still drawing the first pair. Other steps, -1 included, show the second pair if it
    // is valid, and secondDrawn tells the caller whether its two handle points were added.
    if (step != 0 && second.isValid()) {
        drawTickPair(antiAlias, dc, image, viewCentre, second, colors.second, colors.secondContrast,
                     drawn.handles);
        drawn.secondDrawn = true;
    }
    return drawn;
}
