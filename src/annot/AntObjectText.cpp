// The texts an annotation draws beside its figure: the measurement result with its placement
// and leader, the running number, and the caption.
#include <cmath>
#include <cstdint>

#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/GeometryMath.h"
#include "core/messages/Language.h"
#include "measure/MeasureDensity.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "measure/MeasureResult.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;
using geometry::truncateToInt;

namespace {

// Result-text kind codes: which text of the result a drawer shows.
constexpr int kEchoDistance = 'I';
constexpr int kTime = 'J';
constexpr int kSpeed = 'K';
constexpr int kAccel = 'L';
constexpr int kEA = 'P';
constexpr int kDensity = 27;
// Kinds 39 to 44 are handled as one range: resultTextOf makes the same statistics call for each of
// them.
constexpr int kFirstStatistics = 39;
constexpr int kLastStatistics = 44;
constexpr int kDoppler = 'O';
constexpr int kPerimeter = 'Q';

// The volume labels: the end-diastolic label sits above its outline, the end-systolic one below.
constexpr const char* kQlvEndDiastole = "qlv_ed";
constexpr int kQlvGap = 10;

bool isZero(gfx::Point p) {
    return p.x == 0 && p.y == 0;
}

/// The text of the result by the kind code; false when the kind names a text the result's
/// class does not have (nothing is drawn then).
bool resultTextOf(int kind, const MeasureResult& result, const MeasureLabelFormatter* formatter,
                  const ImageInfo* image, std::string& text) {
    // A failed cast gives null, and the cases below use that to reject a kind that does not fit
    // the result's class.
    const auto* distance = dynamic_cast<const MeasureDistance*>(&result);
    const auto* roi = dynamic_cast<const MeasureROI*>(&result);
    switch (kind) {
    case kEchoDistance:
        // The comma expression assigns the text and then yields true, so the call's own value
        // plays no part; with a null pointer the assignment is skipped and false is returned.
        return distance && (text = distance->getEchoDistanceText(formatter), true);
    case kTime:
        return distance && (text = distance->getTimeText(formatter), true);
    case kSpeed:
        return distance && (text = distance->getSpeedText(formatter), true);
    case kAccel:
        return distance && (text = distance->getAccelText(formatter), true);
    case kEA:
        return distance && (text = distance->getEAText(formatter), true);
    case kDensity: {
        const auto* density = dynamic_cast<const MeasureDensity*>(&result);
        return density && (text = density->getText(formatter, image), true);
    }
    case kDoppler:
        return roi && (text = roi->getDopplerText(formatter), true);
    case kPerimeter:
        return roi && (text = roi->getPerimeterText(formatter), true);
    default:
        if (kind >= kFirstStatistics && kind <= kLastStatistics) {
            // The statistics text takes the image by reference, so a missing image means no text.
            return roi && image && (text = roi->getStatisticsText(formatter, *image), true);
        }
        // A kind not listed above falls back to the general result text, which exists for each
        // class of result.
        text = result.getResultText(formatter);
        return true;
    }
}

} // namespace

// Makes sure m_resultText is filled and tells whether there is something to draw. A text already
// present is reused as it is, so a change of kind, mode, unit or geometry shows only after the
// text has been cleared.
bool AntObject::prepareResultText(ImageInfo* image, int mode, MeasureLabelFormatter* formatter, int kind) {
    // Emptied before the early returns, so a result that is not drawn leaves no rectangle from an
    // earlier drawing.
    m_resultRect = {};
    if (m_resultText.empty()) {
        if (formatter) {
            // The units have to be in the formatter before the text is built from the result
            // below.
            formatter->lengthInCm = m_unitDistance;
            formatter->areaInCm2 = m_unitArea;
        }
        MeasureResult* result = getMeasureResult(image, mode);
        if (!result) {
            return false;
        }
        std::string text;
        if (!resultTextOf(kind, *result, formatter, image, text)) {
            return false;
        }
        m_resultText = text;
    }
    return !m_resultText.empty();
}

// Gives the shift of a result text being dragged, to be added to its stored place; it is zero
// while something else, or nothing, is dragged.
gfx::Point AntObject::currentTextDrag(ImageInfo* image, gfx::Point anchor) {
    if (handleKind(m_dragKind) != handle::kResultText) {
        return {0, 0};
    }
    // A text still at its automatic place has no stored offset to add to, so its drag is started
    // from the anchor. This must happen before the drag segment is read below.
    if (isZero(m_resultOffset) && !m_resultLeave) {
        setDragStart(anchor);
    }
    gfx::Point d = calcMoveDelta(m_dragSegment.firstEnd(), m_dragSegment.secondEnd(), image, 1);
    // On a mirrored image a move to the right on the screen is a move to the left in image
    // coordinates.
    if (image && image->isMirrored()) {
        d.x = -d.x;
    }
    return d;
}

// Chooses the reference point and alignment of the prepared text, then draws it and, if wanted, a
// leader to the anchor. A left text stands at its stored position, a shifted or dragged one
// relative to a base point, and otherwise the automatic place is used without a leader.
void AntObject::placeAndDrawResult(gfx::Dc* dc, ImageInfo* image, gfx::Point anchor, gfx::Point automatic,
                                   int automaticFlags, int offsetFlags, bool requireDragMove, bool handles,
                                   bool leader) {
    const gfx::LOGFONT* font = getFont(image);
    gfx::Point reference = automatic;
    int flags = automaticFlags;
    bool leaderWanted = false;
    // With requireDragMove set, pressing the button on the text is not yet a drag: the text stays
    // at its automatic place until the two ends of the drag segment differ.
    const bool textDragged = handleKind(m_dragKind) == handle::kResultText &&
                             (!requireDragMove || m_dragSegment.firstEnd() != m_dragSegment.secondEnd());
    // Here the offset is the position itself, so neither the anchor nor the automatic place enters
    // the sum.
    if (m_resultLeave) {
        const gfx::Point drag = currentTextDrag(image, anchor);
        reference = {m_resultOffset.x + drag.x, m_resultOffset.y + drag.y};
        flags = kAnchorRight;
        leaderWanted = leader;
    } else if (!isZero(m_resultOffset) || textDragged) {
        const gfx::Point drag = currentTextDrag(image, anchor);
        // Text centred both ways is shifted from the anchor, other text from the automatic place.
        // For a line with its first end at (100, 100), an offset of (20, -30) puts the middle of
        // the text at (120, 70).
        const gfx::Point base = offsetFlags == (kAnchorCentre | kAnchorMiddle) ? anchor : automatic;
        reference = {base.x + m_resultOffset.x + drag.x, base.y + m_resultOffset.y + drag.y};
        flags = offsetFlags;
        leaderWanted = leader;
    }
    const gfx::Rect box = measureText(true, dc, reference, font, m_resultText, flags, 0, {});
    if (leaderWanted) {
        // The anchor is scaled to display size before the test: at rate 2, (50, 40) is looked up
        // as (100, 80). A text that covers its anchor gets no leader.
        const double a = getDisplayRate(image);
        leaderWanted = !box.contains({truncateToInt(anchor.x * a), truncateToInt(anchor.y * a)});
    }
    m_resultRect = box;
    m_resultAnchor = anchor;
    m_resultAlign = flags;
    LineSegment leaderLine;
    // The leader's end points come out of this call, so it has to precede the drawing of the
    // leader below.
    const gfx::Rect view = calcResultRect(image, box, anchor, flags, leaderWanted, leaderLine);
    drawTextInRect(true, dc, view, font, m_resultText, 0, handles, m_color, m_drawType,
                   contrastColor(m_color), 0, {});
    if (leaderWanted && leaderLine.isValid()) {
        drawDashDotLine(dc, leaderLine, m_color, 0, {});
    }
}

// Finds the place for a result beside the first end of a line, on the side away from the second
// end. The direction is judged on the line as displayed, but the returned point is in the
// coordinates of the segment passed in.
gfx::Point AntObject::automaticLinePlace(ImageInfo* image, const LineSegment& segment, int& flags) const {
    LineSegment mapped;
    if (image) {
        const double a = getDisplayRate(image);
        mapped = LineSegment(flipRotatePoint(segment.x1 * a, segment.y1 * a, image),
                             flipRotatePoint(segment.x2 * a, segment.y2 * a, image));
    } else {
        // Without an image there is no flip or rotation to apply, and the scale rate alone maps
        // the line.
        const double s = getScaleRate();
        mapped = LineSegment(roundToInt(segment.x1 / s), roundToInt(segment.y1 / s),
                             roundToInt(segment.x2 / s), roundToInt(segment.y2 / s));
    }
    const double rate = getDisplayRate(image);
    int d = getLineWidth(image) + 3;
    // The gap is meant in display pixels and is converted to the segment's coordinates. With a
    // line width of 1 it is 4, and at rate 2 it becomes 2. Above this bound the quotient would
    // fall below 1 and could round to nothing, so the gap stays unconverted.
    if (rate <= d) {
        d = roundToInt(d / rate);
    }
    gfx::Point p = segment.firstEnd();
    // A line without a usable direction has no far side, so the text is centred on its first end.
    if (!mapped.isValid()) {
        flags = kAnchorCentre | kAnchorMiddle;
    } else if (mapped.getWidth() > mapped.getHeight()) {
        // The comparison used the mirrored line while p is unmirrored, so the sign of the gap is
        // turned. With a gap of 4 and the first end shown on the left at x = 100, p.x becomes 96,
        // or 104 when mirrored.
        const int s = image && image->isMirrored() ? -d : d;
        const bool firstLeft = mapped.x1 < mapped.x2;
        // The sum is formed in 64 bits and then clamped, because a coordinate near the end of the
        // int range would overflow.
        p.x = geometry::clampToInt(std::int64_t{p.x} + (firstLeft ? -s : s));
        flags = firstLeft ? (kAnchorRight | kAnchorMiddle) : kAnchorMiddle;
    } else {
        const bool firstAbove = mapped.y1 < mapped.y2;
        p.y = geometry::clampToInt(std::int64_t{p.y} + (firstAbove ? -d : d));
        flags = firstAbove ? (kAnchorCentre | kAnchorBottom) : kAnchorCentre;
    }
    return p;
}

// Draws the result of a line. Once moved, the text is placed from the first end and centred there,
// instead of from the automatic place beside it.
void AntObject::drawResultForLine(gfx::Dc* dc, ImageInfo* image, int mode, MeasureLabelFormatter* formatter,
                                  const LineSegment& segment, bool handles, bool leader, int kind) {
    if (!prepareResultText(image, mode, formatter, kind)) {
        return;
    }
    int flags = 0;
    const gfx::Point automatic = automaticLinePlace(image, segment, flags);
    placeAndDrawResult(dc, image, segment.firstEnd(), automatic, flags, kAnchorCentre | kAnchorMiddle, true,
                       handles, leader);
}

// Draws the result two mark sizes below a point. The automatic and the shifted text share one
// alignment, so the text does not jump when a drag begins.
void AntObject::drawResultForPoint(gfx::Dc* dc, ImageInfo* image, int mode, MeasureLabelFormatter* formatter,
                                   gfx::Point point, bool handles, bool leader, int kind) {
    if (!prepareResultText(image, mode, formatter, kind)) {
        return;
    }
    // A point from a file may lie at the end of the range: the place below it is held there.
    const gfx::Point automatic{point.x, geometry::clampToInt(std::int64_t{point.y} + 2 * getMarkSize())};
    placeAndDrawResult(dc, image, point, automatic, kAnchorCentre, kAnchorCentre, false, handles, leader);
}

// Draws the result below a box, with the middle of the box as the leader's target. For a box from
// (10, 20) to (30, 60) and a mark size of 5, the anchor is (20, 40) and the text hangs from (20,
// 65).
void AntObject::drawResultForRect(gfx::Dc* dc, ImageInfo* image, int mode, MeasureLabelFormatter* formatter,
                                  const gfx::Rect& box, bool handles, bool leader, int kind) {
    if (!prepareResultText(image, mode, formatter, kind)) {
        return;
    }
    // Converted to double before the addition, since the sum of two large edges would overflow an
    // int.
    const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
    const gfx::Point anchor{roundToInt(cx), roundToInt(cy)};
    const gfx::Point automatic{roundToInt(cx),
                               geometry::clampToInt(std::int64_t{box.bottom} + getMarkSize())};
    placeAndDrawResult(dc, image, anchor, automatic, kAnchorCentre, kAnchorCentre, false, handles, leader);
}

// Draws a volume label beside its outline. It builds its own text and place instead of using
// prepareResultText and placeAndDrawResult. The box is compared with the image's display
// rectangle, so it has to be in display coordinates.
void AntObject::drawQlvResult(gfx::Dc* dc, ImageInfo* image, int mode, MeasureLabelFormatter* formatter,
                              const gfx::Rect& box, bool handles, const std::string& typeName,
                              ColorRef textColor, bool rebuild, double rate, bool leader,
                              double otherVolume) {
    m_resultRect = {};
    if (rebuild || m_resultText.empty()) {
        // The cast gives null both for a missing result and for one of another class; in either
        // case nothing is drawn.
        auto* roi = dynamic_cast<MeasureROI*>(getMeasureResult(image, mode));
        if (!roi) {
            return;
        }
        m_resultText = roi->getQlvText(formatter, typeName, otherVolume);
    }
    if (m_resultText.empty() || !image) {
        return;
    }
    // The label sits beside the outline on the side of the image's middle, so it stays inside.
    const bool diastole = typeName == kQlvEndDiastole;
    const gfx::Rect shown = image->getDisplayRect();
    // The sums are twice the middles, which spares a division. A box from 100 to 200 on a display
    // from 0 to 800 compares 300 with 800, so it lies left of the middle and its label starts at x
    // = 210.
    const bool leftOfMiddle = double(box.left) + box.right < double(shown.left) + shown.right;
    // The alignment makes the text grow away from the outline: upwards for the end-diastolic
    // label, and leftwards when it stands on the left side.
    const int flags = (diastole ? kAnchorBottom : 0) | (leftOfMiddle ? 0 : kAnchorRight);
    gfx::Point at{leftOfMiddle ? box.right + kQlvGap : box.left - kQlvGap,
                  diastole ? box.top - kQlvGap : box.bottom + kQlvGap};
    if (m_resultLeave) {
        gfx::Point drag{0, 0};
        if (handleKind(m_dragKind) == handle::kResultText) {
            drag = {m_dragSegment.x2 - m_dragSegment.x1, m_dragSegment.y2 - m_dragSegment.y1};
        }
        // The drag is added before the mapping, so it counts in the same coordinates as the stored
        // position.
        at = image->mapPointToZoom(m_rate, {m_resultOffset.x + drag.x, m_resultOffset.y + drag.y});
    } else if (!isZero(m_resultOffset)) {
        int dx = m_resultOffset.x, dy = m_resultOffset.y;
        // On a rebuild the caller's rate replaces m_rate for scaling the stored shift, unless it
        // is zero.
        image->mapOffsetToZoom(rebuild && rate != 0 ? rate : m_rate, dx, dy);
        at = {at.x + dx, at.y + dy};
    }
    const gfx::LOGFONT* font = getFont(image);
    const gfx::Rect textBox = measureText(true, dc, at, font, m_resultText, flags, 0, {});
    drawTextInRect(true, dc, textBox, font, m_resultText, 0, handles, textColor, m_drawType,
                   contrastColor(m_color), 0, {});
    const gfx::Point middle{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    // The leader runs to the middle of the outline and is left out when the label already covers
    // that point.
    if (leader && !textBox.contains(middle)) {
        drawDashDotLine(dc, leaderTo(textBox, middle), textColor, 0, {});
    }
    m_resultRect = textBox;
    m_qlvResultRect = textBox;
}

// Numbers.

void AntObject::drawNumberInColor(gfx::Dc* dc, ImageInfo* image, gfx::Point point, int number,
                                  ColorRef color) {
    // The number stands centred above the point with a gap that grows with the line width: 4
    // pixels for a width of 1.
    const int d = getLineWidth(image) + 3;
    drawText(true, dc, {point.x, point.y - d}, getFont(image), util::getNumberLabel(number),
             kAnchorCentre | kAnchorBottom, false, color, m_drawType, contrastColor(color), 0, {});
}

void AntObject::drawNumber(gfx::Dc* dc, ImageInfo* image, gfx::Point point, int number) {
    drawNumberInColor(dc, image, point, number, m_color);
}

// The number is centred in the box in both directions, so no gap for the line width is needed.
void AntObject::drawNumberInRect(gfx::Dc* dc, ImageInfo* image, const gfx::Rect& box, int number) {
    drawText(true, dc, {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, getFont(image),
             util::getNumberLabel(number), kAnchorCentre | kAnchorMiddle, false, m_color, m_drawType,
             contrastColor(m_color), 0, {});
}

// Writes the same number at both ends of a line given in view coordinates. The angle and centre
// turn the labels with the line. Without a measurement result no number is drawn.
void AntObject::drawNumberForLine(gfx::Dc* dc, ImageInfo* image, const LineSegment& view, int number,
                                  int angle, gfx::Point centre) {
    if (!getMeasureResult(image, 0)) {
        return;
    }
    const std::string label = util::getNumberLabel(number);
    const gfx::LOGFONT* font = getFont(image);
    const int d = getLineWidth(image) + 3;
    const auto put = [&](gfx::Point p, int flags, int turn) {
        drawText(true, dc, p, font, label, flags, false, m_color, m_drawType, contrastColor(m_color), turn,
                 centre);
    };
    // The two ends would carry labels on top of each other, so a single upright number is put
    // above the point.
    if (!view.isValid()) {
        put({view.x1, view.y1 - d}, kAnchorCentre | kAnchorBottom, 0);
        return;
    }
    if (view.getHeight() < view.getWidth()) {
        // Each number beyond its end, on the side away from the line.
        const bool firstLeft = view.x1 < view.x2;
        // With a gap of 4, a line from x = 50 to x = 150 gets its numbers at 46, ending there, and
        // at 154, starting there.
        put({view.x1 + (firstLeft ? -d : d), view.y1},
            firstLeft ? kAnchorRight | kAnchorMiddle : kAnchorMiddle, angle);
        put({view.x2 + (firstLeft ? d : -d), view.y2},
            firstLeft ? kAnchorMiddle : kAnchorRight | kAnchorMiddle, angle);
    } else {
        // A line as high as it is wide also comes here, and its numbers go above the upper and
        // below the lower end.
        const bool firstUp = view.y1 < view.y2;
        put({view.x1, view.y1 + (firstUp ? -d : d)}, firstUp ? kAnchorCentre | kAnchorBottom : kAnchorCentre,
            angle);
        put({view.x2, view.y2 + (firstUp ? d : -d)}, firstUp ? kAnchorCentre : kAnchorCentre | kAnchorBottom,
            angle);
    }
}

// Draws one measured line: the caller's figure first, then either its running number or its result
// text.
void AntObject::drawMeasuredLine(gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                                 const LineSegment& line, bool handles, int resultMode, int labelKind,
                                 const LineFigure& figure) {
    // Counted before the validity check below, so a line that is not drawn still takes up a number
    // and the numbers of later ones do not depend on it.
    if (formatter)
        ++formatter->labelNumber;
    int angle = 0;
    gfx::Point centre;
    // The call also sets the angle and centre, which the figure and the numbers need to turn with
    // the line.
    const LineSegment view(rectToView(line.asRect(), image, angle, centre));
    if (!view.isValid())
        return;
    figure(view, angle, centre);
    if (annot::internal::isNumberMode(formatter, image, getTypeName()))
        drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
    else
        drawResultForLine(dc, image, resultMode, formatter, line, handles, true, labelKind);
}

// Captions.

void AntObject::paintCaption(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const std::string& text,
                             gfx::Point at, int flags) {
    const gfx::LOGFONT* font = getFont(image);
    // Measured even when there is no device context to fill, so m_captionRect matches the
    // caption's place in both cases.
    m_captionRect = measureText(antiAlias, dc, at, font, text, flags, 0, {});
    if (m_fill) {
        if (dc) {
            dc->fillRect(m_captionRect, contrastColor(m_color));
        }
        // On the filled background the text is drawn in the plain style instead of the object's
        // own draw type.
        drawText(antiAlias, dc, at, font, text, flags, false, m_color, plain, contrastColor(m_color), 0, {});
    } else {
        drawText(antiAlias, dc, at, font, text, flags, false, m_color, m_drawType, contrastColor(m_color), 0,
                 {});
    }
}

// Draws the caption beside the box's second corner (right, bottom), on the side away from the
// first. With a gap of 4, corners at x = 10 and x = 110 and no rotation, the text starts at x =
// 114.
void AntObject::drawCaption(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const gfx::Rect& box, bool) {
    m_captionRect = {};
    if (m_caption.empty()) {
        return;
    }
    double x1 = box.left, y1 = box.top, x2 = box.right, y2 = box.bottom, angle = 0;
    // The turned copies serve only to decide the side; the place itself is built from the corner
    // as passed in.
    rotateToView(x1, y1, angle, image, false);
    rotateToView(x2, y2, angle, image, false);
    const int d = getLineWidth(image) + 3;
    gfx::Point at{box.right, box.bottom};
    int flags = kAnchorCentre | kAnchorMiddle;
    if (std::fabs(x2 - x1) > std::fabs(y2 - y1)) {
        const bool firstRight = x1 > x2;
        at.x += firstRight ? -d : d;
        flags = firstRight ? kAnchorRight | kAnchorMiddle : kAnchorMiddle;
    } else if (y1 != y2) {
        // This branch has a horizontal extent no larger than the vertical one, so equal y values
        // mean that both corners coincide; the caption then stays centred on the point.
        const bool firstBelow = y1 > y2;
        at.y += firstBelow ? -d : d;
        flags = firstBelow ? kAnchorCentre | kAnchorBottom : kAnchorCentre;
    }
    paintCaption(antiAlias, dc, image, m_caption, at, flags);
}

// Draws the caption at a given point without its trailing blanks and line breaks, which would
// otherwise enlarge the measured box. m_caption keeps them, and a caption of blanks alone draws
// nothing.
void AntObject::drawCaptionAt(bool antiAlias, gfx::Dc* dc, ImageInfo* image, gfx::Point point, bool,
                              int flags) {
    m_captionRect = {};
    const std::size_t end = m_caption.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) {
        return;
    }
    paintCaption(antiAlias, dc, image, m_caption.substr(0, end + 1), point, flags);
}
