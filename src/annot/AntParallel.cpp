/*
 * Implements annotations made of two lines that keep a fixed relation, parallel or perpendicular,
 * while they are created and dragged. Creation step 0 stretches the first line and step 1 fits the
 * second to it. During a drag the stored segments stay unchanged and getSegment derives the
 * current lines from them, the drag code and the drag segment. Drawing and measuring of the
 * parallel pairs read the lines through getSegment, so both follow the mouse. The parallel
 * distance and ratio supply their own measurement and connecting line to the shared drawing, and
 * clear text and measurement together.
 */
#include "annot/AntParallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/GeometryMath.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureRatio.h"
#include "platform/desktop/Desktop.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

/// The shortest second line of a parallel construction.
constexpr double kMinParallelLength = 15;
/// How near the reference line the mouse point counts as on it, and the unit it is moved by.
constexpr double kOffLineDistance = 5;
// The table steps below are multiplied by this: the step (1, 2) moves the point by (5, 10).
constexpr int kOffLineUnit = 5;
/// The steps a mouse point on the reference line is moved by, cumulatively, until it is off.
constexpr int kOffLineX[] = {0, 1, -1, 1, -1, 3, -3, 3, -3, 4, -4, 4, -4, 5, -5, 5, -5};
// Read in pairs with kOffLineX, whose length bounds the loop, so the two tables must stay equally
// long.
constexpr int kOffLineY[] = {0, 2, 2, -2, -2, 4, 4, -4, -4, 8, 8, -8, -8, 16, -16, 16, -16};

// The key is read at the moment of the call, so a drag changes its behaviour as soon as Ctrl is
// pressed or released.
bool ctrlHeld() {
    return platform::desktop::keyState().ctrlHeld();
}

double distance(gfx::Point a, gfx::Point b) {
    return LineSegment(a, b).getLength();
}

// The 64-bit sum is clamped, so a shift near the end of the int range does not overflow.
gfx::Point add(gfx::Point a, std::int64_t dx, std::int64_t dy) {
    return {geometry::clampToInt(a.x + dx), geometry::clampToInt(a.y + dy)};
}

/// The end a drag of kind 4 (first end) or 5 (second end) leaves in place.
gfx::Point fixedEnd(const LineSegment& s, int kind) {
    return kind == handle::kFirstEnd ? s.secondEnd() : s.firstEnd();
}

// Works on its own copy, so the stored segment passed in is not altered.
LineSegment withEnd(LineSegment s, int kind, gfx::Point end) {
    if (kind == handle::kFirstEnd) {
        s.x1 = end.x, s.y1 = end.y;
    } else {
        s.x2 = end.x, s.y2 = end.y;
    }
    return s;
}

bool isEndKind(int kind) {
    return kind == handle::kFirstEnd || kind == handle::kSecondEnd;
}

} // namespace

// The parallel pair.

AntParallel::AntParallel() = default;
AntParallel::~AntParallel() = default;

// Builds a line from the fixed point, parallel to the reference, as long as the mouse has moved
// along it. For a reference from (0, 0) to (100, 0), fixed (10, 50) and mouse (70, 80), the length
// is 60. Of the candidates (70, 50) and (-50, 50) the first is nearer the mouse and becomes the
// free end.
LineSegment AntParallel::constructParallel(const LineSegment& reference, gfx::Point fixed, gfx::Point mouse) {
    const double length = reference.getLength();
    // A reference without length has no direction, and the divisions below would be by zero.
    if (length == 0) {
        return LineSegment(fixed, fixed);
    }
    // The direction of the reference itself, so that a tilted reference gives a parallel line.
    const double ux = (double(reference.x2) - reference.x1) / length;
    const double uy = (double(reference.y2) - reference.y1) / length;
    gfx::Point d = mouse;
    LineSegment across(reference.perpendicularFoot(d), d);
    // The line across the reference needs some length to give a reliable direction. A mouse point
    // on a horizontal reference is unchanged by the first, zero step; the second moves it by (5,
    // 10), which is 10 away and ends the loop.
    for (std::size_t k = 0; k < std::size(kOffLineX) && across.getLength() <= kOffLineDistance; ++k) {
        d = add(d, std::int64_t{kOffLineUnit} * kOffLineX[k], std::int64_t{kOffLineUnit} * kOffLineY[k]);
        across = LineSegment(reference.perpendicularFoot(d), d);
    }
    // Both forms give the mouse's distance from the fixed point along the reference. The
    // projection serves when no valid line across was found.
    const double along = across.isValid()
                             ? distance(fixed, across.perpendicularFoot(fixed))
                             : std::fabs((double(d.x) - fixed.x) * ux + (double(d.y) - fixed.y) * uy);
    const double l = std::max(kMinParallelLength, along);
    const gfx::Point a{geometry::truncateToInt(fixed.x + l * ux), geometry::truncateToInt(fixed.y + l * uy)};
    const gfx::Point b{geometry::truncateToInt(fixed.x - l * ux), geometry::truncateToInt(fixed.y - l * uy)};
    // The free end goes to the side the mouse is on; at equal distance b is taken.
    return LineSegment(fixed, distance(d, b) > distance(d, a) ? a : b);
}

// Gives a line as it stands now, including a drag in progress. Dragging one end changes that line
// alone and keeps it parallel to the other; with Ctrl the picked line moves freely and the other
// follows.
LineSegment AntParallel::getSegment(int index) const {
    const int i = index == 0 ? 0 : 1;
    const int kind = handleKind(m_dragKind);
    if (m_dragKind == 0 || !isEndKind(kind)) {
        return movedSegment(i);
    }
    const int p = handlePart(m_dragKind) == 0 ? 0 : 1;
    const LineSegment& picked = m_segments[p];
    const gfx::Point current = m_dragSegment.secondEnd();
    if (ctrlHeld()) {
        if (i == p) {
            return movedSegment(i);
        }
        // The other line keeps its own fixed end and takes the picked line's new vector.
        const gfx::Point pickedFixed = fixedEnd(picked, kind);
        const gfx::Point own = fixedEnd(m_segments[i], kind);
        // With the picked line's fixed end at (0, 0) and the mouse at (30, 40), a partner fixed at
        // (100, 0) gets its free end at (130, 40).
        return withEnd(
            m_segments[i], kind,
            add(own, std::int64_t{current.x} - pickedFixed.x, std::int64_t{current.y} - pickedFixed.y));
    }
    const LineSegment& other = m_segments[1 - p];
    // The line not picked stays as stored, and so does the picked one when its partner gives no
    // direction to follow.
    if (i != p || !other.isValid()) {
        return m_segments[i];
    }
    // constructParallel returns the fixed end first, so its second end is the new free end,
    // whichever end of the picked line is dragged.
    return withEnd(picked, kind, constructParallel(other, fixedEnd(picked, kind), current).secondEnd());
}

void AntParallel::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    beginPairCreate(image, point, extra, step);
}

// Handles both creation steps: step 0 moves the free end of the first line, step 1 rebuilds the
// second from its first end, which must be set by then.
void AntParallel::placeSecondLine(gfx::Point point, int step) {
    if (step == 0) {
        m_segments[0].x2 = point.x;
        m_segments[0].y2 = point.y;
    } else if (step == 1) {
        m_segments[1] = constructParallel(m_segments[0], m_segments[1].firstEnd(), point);
    }
}

void AntParallel::dragCreate(ImageInfo*, gfx::Point point, int step) {
    placeSecondLine(point, step);
    clearResultText();
}

// The last point is applied before the step is closed, so the lines match the place where the
// button was released.
int AntParallel::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    return endPairCreate(step);
}

void AntParallel::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    clearResultText();
}

bool AntParallel::clearsOnEndDrag(int) const {
    return true;
}

// The base pair has no connecting line; the distance and ratio classes replace this with their
// own.
LineSegment AntParallel::connector(const LineSegment&, const LineSegment&) const {
    return {};
}

void AntParallel::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                       bool handles, int resultMode, int step) {
    const bool measuring = isMeasuring();
    // Counted once for the pair, so both lines carry the same number.
    if (measuring && formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = measuring && isNumberMode(formatter, image, getTypeName());
    int angle = 0;
    gfx::Point centre;
    const LineSegment first = drawSegment(antiAlias, dc, image, 0, handles, angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, first, formatter->labelNumber, angle, centre);
    }
    // In step 0 the second line does not exist yet, so there is nothing to connect or measure.
    if (step == 0) {
        return;
    }
    const LineSegment second = drawSegment(antiAlias, dc, image, 1, handles, angle, centre);
    if (!measuring) {
        return;
    }
    drawGuideLine(dc, image, connector(first, second), m_color, getLineWidth(image), angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, second, formatter->labelNumber, angle, centre);
        return;
    }
    // Built from the unmapped lines, unlike the guide line above, because the result drawing
    // scales its anchor itself.
    const gfx::Point anchor = connector(getSegment(0), getSegment(1)).getCenter();
    drawResultForPoint(dc, image, resultMode, formatter, anchor, handles, true, kPlainResult);
}

// The parallel distance.

AntParallelDistance::AntParallelDistance() = default;
AntParallelDistance::~AntParallelDistance() = default;

void AntParallelDistance::dragCreate(ImageInfo*, gfx::Point point, int step) {
    placeSecondLine(point, step);
}

void AntParallelDistance::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // Dragging an end without Ctrl keeps the line parallel and through its fixed end, so the
    // spacing stays as it was; moving a whole line can change it.
    if (handleKind(m_dragKind) == handle::kBody) {
        clearResultText();
    }
}

// Both go together: with the old measurement kept, the next drawing would build the same old text
// from it.
void AntParallelDistance::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntParallelDistance::getMeasureResult(ImageInfo* image, int) {
    // Measures the lines as getSegment gives them, including a drag in progress. Without an image
    // nothing is measured here.
    return measuredResult(m_result, [&](MeasureDistance& result) {
        if (image) {
            result.measureParallel(*image, getSegment(0), getSegment(1), getScaleRate(), 0);
        }
    });
}

LineSegment AntParallelDistance::connector(const LineSegment& first, const LineSegment& second) const {
    return first.perpendicularBetween(second);
}

// The parallel ratio.

AntParallelRatio::AntParallelRatio() = default;
AntParallelRatio::~AntParallelRatio() = default;

void AntParallelRatio::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntParallelRatio::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureRatio& result) {
        // The ratio needs just the two lines and is measured even without an image; the image adds
        // the modality.
        result.measure(getSegment(0), getSegment(1));
        if (image) {
            result.setModality(image->getAttribute(ImageAttribute::Modality));
        }
    });
}

LineSegment AntParallelRatio::connector(const LineSegment& first, const LineSegment& second) const {
    return LineSegment(first.getCenter(), second.getCenter());
}

// The perpendicular pair.

gfx::Point AntVertical::perpendicularFoot(const LineSegment& reference, gfx::Point start, gfx::Point point) {
    // The perpendicular's direction (−dy, dx) of the reference.
    const double vx = -(double(reference.y2) - reference.y1), vy = double(reference.x2) - reference.x1;
    // Projects the point onto the perpendicular through start. For a reference from (0, 0) to
    // (100, 0), start (40, 0) and point (70, 30), t is 3000 / 10000 = 0.3 and the foot is (40,
    // 30).
    const double vv = vx * vx + vy * vy;
    // A reference without length has no perpendicular; returning the start avoids dividing by
    // zero.
    if (vv == 0) {
        return start;
    }
    const double t = ((double(point.x) - start.x) * vx + (double(point.y) - start.y) * vy) / vv;
    return {geometry::roundToInt(start.x + t * vx), geometry::roundToInt(start.y + t * vy)};
}

// Follows the same cases as the parallel pair, with the dragged end held on the perpendicular to
// the other line. With Ctrl the picked line moves freely and swingPartner derives the other from
// its old and new form.
LineSegment AntVertical::getSegment(int index) const {
    const int i = index == 0 ? 0 : 1;
    const int kind = handleKind(m_dragKind);
    if (m_dragKind == 0 || !isEndKind(kind)) {
        return movedSegment(i);
    }
    const int p = handlePart(m_dragKind) == 0 ? 0 : 1;
    const LineSegment& picked = m_segments[p];
    if (ctrlHeld()) {
        return i == p ? movedSegment(i) : swingPartner(m_segments[i], picked, movedSegment(p), kind, false);
    }
    const LineSegment& other = m_segments[1 - p];
    if (i != p || !other.isValid()) {
        return m_segments[i];
    }
    return withEnd(picked, kind, perpendicularFoot(other, fixedEnd(picked, kind), m_dragSegment.secondEnd()));
}

void AntVertical::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    beginPairCreate(image, point, extra, step);
}

// The first line is drawn freely; the second keeps its first end and takes the mouse's projection
// as its second, so it stays at a right angle to the first.
void AntVertical::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step == 0) {
        m_segments[0].x2 = point.x;
        m_segments[0].y2 = point.y;
    } else if (step == 1) {
        const gfx::Point foot = perpendicularFoot(m_segments[0], m_segments[1].firstEnd(), point);
        m_segments[1].x2 = foot.x;
        m_segments[1].y2 = foot.y;
    }
}

int AntVertical::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    return endPairCreate(step);
}

// Draws the two lines without number or result; in step 0 the second line is left out because it
// has not been started.
void AntVertical::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                       bool handles, int, int step) {
    int angle = 0;
    gfx::Point centre;
    drawSegment(antiAlias, dc, image, 0, handles, angle, centre);
    if (step != 0) {
        drawSegment(antiAlias, dc, image, 1, handles, angle, centre);
    }
}
