/*
 * Base behaviour for an annotation made of two line segments: storing, moving, turning, mirroring,
 * rescaling, dragging and hit testing them as a pair. m_segments holds the committed coordinates
 * at the scale m_rate, with turns already worked into them, so tests need no rotation. During a
 * drag m_segments stays put and the shape in effect comes from getSegment; endDrag commits it.
 * Creation goes one segment per step through beginPairCreate and endPairCreate.
 */
#include "annot/AntSegmentPair.h"

#include <vector>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;
using annot::internal::meanPoint;

namespace {

// The first index picks the segment, the second its end. Saving and loading share this table, so
// changing a key makes existing sections load (0, 0) for that point.
constexpr const char* kAntSegmentPairPointKeys[2][2] = {{"START1", "END1"}, {"START2", "END2"}};
constexpr const char* kXmlNames[2][2] = {{"start1", "end1"}, {"start2", "end2"}};
/// The part index of the second segment in hit codes and drag kinds.
constexpr unsigned kSecondPart = 1;

} // namespace

void AntSegmentPair::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    for (int i = 0; i < 2; ++i) {
        ini.setPoint(section, kAntSegmentPairPointKeys[i][0], m_segments[i].firstEnd());
        ini.setPoint(section, kAntSegmentPairPointKeys[i][1], m_segments[i].secondEnd());
    }
}

bool AntSegmentPair::loadIni(IniFile& ini, const std::string& section) {
    // If the base fields fail to load, the segments keep their former values.
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        m_segments[i] = LineSegment(ini.getPoint(section, kAntSegmentPairPointKeys[i][0], {0, 0}),
                                    ini.getPoint(section, kAntSegmentPairPointKeys[i][1], {0, 0}));
    }
    return true;
}

void AntSegmentPair::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    for (int i = 0; i < 2; ++i) {
        stream.writeXmlPoint(kXmlNames[i][0], m_segments[i].firstEnd());
        stream.writeXmlPoint(kXmlNames[i][1], m_segments[i].secondEnd());
    }
}

void AntSegmentPair::writeGraphic(SFElementSet& set) const {
    addLineGraphic(set, m_segments[0]);
    addLineGraphic(set, m_segments[1]);
}

void AntSegmentPair::copy(const AntSegmentPair& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_segments[0] = source.m_segments[0];
    m_segments[1] = source.m_segments[1];
    // The offset is converted to stored units before it is applied, and both segments take the
    // same one, so their relative position is kept.
    if (dx != 0 || dy != 0) {
        const gfx::Point delta = toStoredPoint(dx, dy);
        m_segments[0].offsetBy(delta);
        m_segments[1].offsetBy(delta);
    }
}

// The coordinates must already be at the given zoom: it is recorded as their scale and nothing is
// converted.
void AntSegmentPair::setSegments(const LineSegment& first, const LineSegment& second, double zoom) {
    m_segments[0] = first;
    m_segments[1] = second;
    m_rate = zoom;
    updateCenter();
}

// The mean of all four ends, not the crossing point: ends (0, 0), (4, 0), (0, 8) and (4, 8) give
// (2, 4).
gfx::Point AntSegmentPair::pairCenter() const {
    return meanPoint({m_segments[0].firstEnd(), m_segments[0].secondEnd(), m_segments[1].firstEnd(),
                      m_segments[1].secondEnd()});
}

// Pulling an end changes a length, so the result goes; a body move keeps it.
bool AntSegmentPair::clearsOnEndDrag(int kind) const {
    return kind == handle::kFirstEnd || kind == handle::kSecondEnd;
}

// Step 0 hides the second segment from hit tests; -1 and positive steps expose it.
bool AntSegmentPair::secondHittable(int step) const {
    return step == -1 || step > 0;
}

LineSegment AntSegmentPair::movedSegment(int index) const {
    // The segment that is not being dragged is returned as stored, as are both when no drag is
    // running.
    if (m_dragKind == 0 || static_cast<int>(handlePart(m_dragKind)) != index) {
        return m_segments[index];
    }
    return annot::internal::applyDrag(m_segments[index], handleKind(m_dragKind), m_dragSegment.firstEnd(),
                                      m_dragSegment.secondEnd());
}

// True when both ends fall in the same image pixel, even if their stored coordinates differ at a
// high zoom.
bool AntSegmentPair::collapses(const LineSegment& segment) const {
    return divideByRate(segment.firstEnd()) == divideByRate(segment.secondEnd());
}

bool AntSegmentPair::transform(double angle, double dx, double dy) {
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    m_segments[0].offsetBy(delta);
    m_segments[1].offsetBy(delta);
    // The angle is absolute, so only the turn from the old angle to the new one is applied to the
    // points. It must be worked out before setDegree overwrites the old angle, and pairCenter is
    // taken after the move so that the pair turns in its new place.
    const int turn = annot::internal::wholeTurn(getDegree(), angle);
    rotateSegments({&m_segments[0], &m_segments[1]}, pairCenter(), turn);
    setDegree(angle);
    return true;
}

void AntSegmentPair::mirror(int width) {
    const int w = geometry::roundToInt(width * getScaleRate());
    for (LineSegment& s : m_segments) {
        s.x1 = geometry::reflect(w, s.x1);
        s.x2 = geometry::reflect(w, s.x2);
    }
    // Follows the reflection of both segments, since the centre is derived from their new ends.
    updateCenter();
    clearResultText();
    AntObject::mirror(width);
}

void AntSegmentPair::onZoomChanged(ImageInfo* image) {
    // The old rate has to be saved because the base call replaces m_rate. Going from 2 to 3 scales
    // by 1.5, so a coordinate of 10 becomes 15. A former rate of 0 gives no usable ratio and skips
    // the scaling.
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    if (before != 0 && m_rate != before) {
        m_segments[0].scale(m_rate / before);
        m_segments[1].scale(m_rate / before);
    }
}

bool AntSegmentPair::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // Both segments are scaled before the base call, so they are already on the current zoom even
    // when it refuses the drag.
    const double a = getDisplayRate(image);
    m_segments[0].scale(a);
    m_segments[1].scale(a);
    if (!AntObject::beginDrag(image, point, handleCode)) {
        return false;
    }
    const LineSegment& picked = m_segments[handlePart(handleCode) == 0 ? 0 : 1];
    // The drag line is made to start at the opposite, fixed end, so it runs from there to the
    // pointer while the picked end moves.
    if (handleKind(handleCode) == handle::kFirstEnd) {
        setDragStart(picked.secondEnd());
    } else if (handleKind(handleCode) == handle::kSecondEnd) {
        setDragStart(picked.firstEnd());
    }
    return true;
}

void AntSegmentPair::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kFirstEnd || kind == handle::kSecondEnd) {
        clearResultText();
    }
}

bool AntSegmentPair::endDrag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // Both shapes are read before either is stored, so the second is still worked out from the
    // unchanged first one.
    const LineSegment first = getSegment(0), second = getSegment(1);
    m_segments[0] = first;
    m_segments[1] = second;
    updateCenter();
    // m_dragKind is consulted before the base call ends the drag.
    if (clearsOnEndDrag(handleKind(m_dragKind))) {
        clearResultText();
    }
    return AntObject::endDrag(image, point);
}

int AntSegmentPair::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The first segment wins where the two overlap, and its code is returned as it is, since it is
    // part 0; a hit on the second gets its part number added.
    if (const int code = hitTestLine(getSegment(0), point, kHitTolerance)) {
        return code;
    }
    if (secondHittable(step)) {
        if (const int code = hitTestLine(getSegment(1), point, kHitTolerance)) {
            return makeHandleCode(code, kSecondPart);
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntSegmentPair::isInside(const gfx::Rect& area) const {
    // The area is normalised so its corners may come in any order. A rectangle is convex, so a
    // segment with both ends inside lies inside entirely.
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (int i = 0; i < 2; ++i) {
        const LineSegment s = getSegment(i);
        if (!isInsidePolygon(s.firstEnd(), polygon) || !isInsidePolygon(s.secondEnd(), polygon)) {
            return false;
        }
    }
    return true;
}

void AntSegmentPair::beginPairCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    // A negative index means the step draws no segment, and nothing is changed.
    const int i = stepSegment(step);
    if (i < 0) {
        return;
    }
    AntObject::beginCreate(image, point, extra, step);
    m_segments[i] = LineSegment(point, point);
}

int AntSegmentPair::endPairCreate(int step) {
    const int i = stepSegment(step);
    if (i < 0) {
        return 0;
    }
    const LineSegment& s = m_segments[i];
    // In the first step s is segment 0 itself, so its ends count twice and the mean is its own
    // midpoint: (0, 0) to (4, 0) gives (2, 0). That keeps the undrawn second segment out of the
    // centre. In the second step all four ends count once.
    setCenter(meanPoint({m_segments[0].firstEnd(), m_segments[0].secondEnd(), s.firstEnd(), s.secondEnd()}));
    // A segment within one pixel ends the step with 0; otherwise 1 follows the first segment and 2
    // completes the pair.
    if (collapses(s)) {
        return 0;
    }
    if (i == 0) {
        return 1;
    }
    clearResultText();
    return 2;
}

LineSegment AntSegmentPair::drawSegment(bool antiAlias, gfx::Dc* dc, ImageInfo* image, int index,
                                        bool handles, int& angle, gfx::Point& centre) {
    // rectToView fills in angle and centre, which drawLine needs next and the caller gets back
    // together with the view line.
    const LineSegment view(rectToView(getSegment(index).asRect(), image, angle, centre));
    drawLine(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, getContrastColor(), 0,
             angle, centre);
    return view;
}
