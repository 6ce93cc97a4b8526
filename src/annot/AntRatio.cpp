/*
 * Implements two measurements built on a pair of segments: one compares the lengths of two
 * separately drawn segments, the other crosses an axis with a perpendicular derived from it. The
 * first needs two creation steps, the second only one, since its partner is rebuilt on each mouse
 * move. Measuring reads the segments through getSegment, which applies a running drag to the
 * stored ones, so results follow the mouse.
 */
#include "annot/AntRatio.h"

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureProduct.h"
#include "measure/MeasureRatio.h"
#include "platform/desktop/Desktop.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

/// The shortest first axis, in image pixels, that makes a cross.
constexpr double kMinAxisLength = 3.0;

// Reads the key state at the moment of the call, so pressing or releasing Shift halfway through a
// drag takes effect with the next mouse move.
bool antRatioShiftHeld() {
    return platform::desktop::keyState().shiftHeld();
}

} // namespace

// The ratio.

AntRatio::AntRatio() = default;
AntRatio::~AntRatio() = default;

LineSegment AntRatio::getSegment(int index) const {
    return movedSegment(index == 0 ? 0 : 1);
}

// For segments (0,0) to (10,0) and (0,20) to (10,20) the midpoints are (5,0) and (5,20), which
// gives (5,10).
gfx::Point AntRatio::pairCenter() const {
    return LineSegment(m_segments[0].getCenter(), m_segments[1].getCenter()).getCenter();
}

void AntRatio::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    const int i = stepSegment(step);
    // A negative index means the step draws no segment; going on would index outside m_segments.
    if (i < 0) {
        return;
    }
    AntObject::beginCreate(image, point, extra, step);
    onZoomChanged(image);
    m_segments[i] = LineSegment(point, point);
}

void AntRatio::dragCreate(ImageInfo*, gfx::Point point, int step) {
    const int i = stepSegment(step);
    if (i < 0) {
        return;
    }
    LineSegment& s = m_segments[i];
    const gfx::Point end = antRatioShiftHeld() ? constrainPointRotated(s.firstEnd(), point, false) : point;
    s.x2 = end.x;
    s.y2 = end.y;
    // The centre depends on both segments, so it is updated only once the second one is being
    // drawn.
    if (i > 0) {
        updateCenter();
        clearResultText();
    }
}

int AntRatio::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    const int i = stepSegment(step);
    if (i < 0) {
        return 0;
    }
    dragCreate(image, point, step);
    // A collapsed second segment is refused like a first one, before the centre and result are
    // settled.
    if (collapses(m_segments[i])) {
        return 0;
    }
    if (i == 0) {
        return 1;
    }
    updateCenter();
    clearResultText();
    return 2;
}

void AntRatio::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntRatio::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureRatio& result) {
        // The order matters: 30 against 40 is 75 percent, while swapped segments would give 133.
        // No image is needed for the lengths' ratio; it only supplies the modality.
        result.measure(getSegment(0), getSegment(1));
        if (image) {
            result.setModality(image->getAttribute(ImageAttribute::Modality));
        }
    });
}

void AntRatio::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                    bool handles, int resultMode, int step) {
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    int angle = 0;
    gfx::Point centre;
    const LineSegment first = drawSegment(antiAlias, dc, image, 0, handles, angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, first, formatter->labelNumber, angle, centre);
    }
    // During step 0 there is no second segment to draw and hence no ratio to show.
    if (step == 0) {
        return;
    }
    const LineSegment second = drawSegment(antiAlias, dc, image, 1, handles, angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, second, formatter->labelNumber, angle, centre);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, getSegment(0).getCenter(), handles, true,
                           kPlainResult);
    }
}

// The cross axes.

AntAxis::AntAxis() = default;
AntAxis::~AntAxis() = default;

LineSegment AntAxis::getSegment(int index) const {
    const int i = index == 0 ? 0 : 1;
    const int kind = handleKind(m_dragKind);
    const int p = handlePart(m_dragKind) == 0 ? 0 : 1;
    // The partner swings only when the other axis is dragged by an end. With no drag, for the
    // picked axis itself, or for a body drag, the plain moved segment is enough.
    if (m_dragKind == 0 || i == p || (kind != handle::kFirstEnd && kind != handle::kSecondEnd)) {
        return movedSegment(i);
    }
    // Passes the picked axis both as stored and as moved, since the turn for the partner follows
    // from the difference. Dragging an end of axis 1 thus returns axis 0 swung, while
    // getSegment(1) returns the axis with its end moved.
    return swingPartner(m_segments[i], m_segments[p], movedSegment(p), kind, false);
}

// The second axis exists from beginCreate on, so it can be picked whatever the step.
bool AntAxis::secondHittable(int) const {
    return true;
}

void AntAxis::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    m_segments[0] = LineSegment(point, point);
    m_segments[1] = m_segments[0].perpendicularAt(m_segments[0].getCenter());
}

void AntAxis::dragCreate(ImageInfo*, gfx::Point point, int) {
    LineSegment& first = m_segments[0];
    const gfx::Point end =
        antRatioShiftHeld() ? constrainPointRotated(first.firstEnd(), point, false) : point;
    first.x2 = end.x;
    first.y2 = end.y;
    // Rebuilt from the first axis on every move, which keeps the cross perpendicular and centred
    // until it is placed. Later drags go through getSegment instead.
    m_segments[1] = first.perpendicularAt(first.getCenter());
    updateCenter();
}

int AntAxis::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    const LineSegment inPixels(divideByRate(m_segments[0].firstEnd()),
                               divideByRate(m_segments[0].secondEnd()));
    // Exactly 3 passes: an axis from (0,0) to (3,0) in pixels is kept, while one to (2,2), about
    // 2.83 long, returns 0.
    if (inPixels.getLength() < kMinAxisLength) {
        return 0;
    }
    clearResultText();
    return 2;
}

void AntAxis::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntAxis::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureProduct& result) {
        // Without an image nothing is measured, as the lengths need it, unlike the ratio above.
        if (image) {
            result.measure(*image, getSegment(0), getSegment(1), getScaleRate(), false);
        }
    });
}

void AntAxis::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                   bool handles, int resultMode, int) {
    if (formatter) {
        ++formatter->labelNumber;
    }
    int angle = 0;
    gfx::Point centre;
    const LineSegment first = drawSegment(antiAlias, dc, image, 0, handles, angle, centre);
    const LineSegment second = drawSegment(antiAlias, dc, image, 1, handles, angle, centre);
    // In number mode both axes carry the same number in place of the result text, which otherwise
    // goes with the first axis.
    if (isNumberMode(formatter, image, getTypeName())) {
        drawNumberForLine(dc, image, first, formatter->labelNumber, angle, centre);
        drawNumberForLine(dc, image, second, formatter->labelNumber, angle, centre);
    } else {
        drawResultForLine(dc, image, resultMode, formatter, getSegment(0), handles, true, kPlainResult);
    }
}
