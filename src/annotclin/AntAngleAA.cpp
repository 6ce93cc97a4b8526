#include "annotclin/AntAngleAA.h"

#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annotclin/AntAngle2l.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/Measure2Angles.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/desktop/Desktop.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

/// The keys of line n, from 1.
constexpr const char* kStartKey = "START%d";
constexpr const char* kEndKey = "END%d";
constexpr const char* kResultPointKeys[2] = {"RESULTPOINT1", "RESULTPOINT2"};
constexpr const char* kObtuseKeys[2] = {"OBTUSE1", "OBTUSE2"};
/// The obtuse elements of the XML export, spelt as its readers expect them.
constexpr const char* kObtuseNames[2] = {"OBUTESE1", "OBUTESE2"};
// Index of the reference line; the side line of angle k follows at k + 1.
constexpr int kReference = 0;
/// The alignment the label hit tests take the labels with: centred both ways.
constexpr int kLabelTestAlign = kAnchorCentre | kAnchorMiddle;
/// How near the meeting point must lie to the reference line for the arc.
constexpr double kOnReferenceTolerance = 1;

// A zero offset stands for a label that has not been moved.
bool isZero(gfx::Point p) {
    return p.x == 0 && p.y == 0;
}

// Adds in 64 bits and clamps, so a sum beyond the int range stops at its limit instead of
// overflowing.
gfx::Point plus(gfx::Point a, gfx::Point b) {
    return {geometry::clampToInt(std::int64_t{a.x} + b.x), geometry::clampToInt(std::int64_t{a.y} + b.y)};
}

// The ends of a line by a coordinate; on a tie the smaller choices take the second end and
// the larger ones the first.
gfx::Point smallerX(const LineSegment& s) {
    return s.x1 < s.x2 ? s.firstEnd() : s.secondEnd();
}
// Together with smallerX this names two different ends even on a tie: for a vertical line with x1
// = x2 = 5, smallerX gives the second end and largerX the first. drawAngleArc needs that to get a
// direction from the pair.
gfx::Point largerX(const LineSegment& s) {
    return s.x2 > s.x1 ? s.secondEnd() : s.firstEnd();
}
gfx::Point smallerY(const LineSegment& s) {
    return s.y1 < s.y2 ? s.firstEnd() : s.secondEnd();
}
gfx::Point largerY(const LineSegment& s) {
    return s.y2 > s.y1 ? s.secondEnd() : s.firstEnd();
}

} // namespace

AntAngleAA::AntAngleAA() : Cloneable(3, true, false, false) {
    // Replaces the false of the member initialisers with the default that loadIni also uses for a
    // missing key.
    m_obtuse[0] = m_obtuse[1] = Measure2Angles::getDefaultObtuse();
}

AntAngleAA::~AntAngleAA() = default;

// Label texts and rectangles are left out, since drawing the copy builds them anew.
void AntAngleAA::copy(const AntAngleAA& source, double factor, double dx, double dy) {
    copyLines(source, factor, dx, dy);
    for (int k = 0; k < 2; ++k) {
        m_resultPoints[k] = source.m_resultPoints[k];
        m_obtuse[k] = source.m_obtuse[k];
    }
}

void AntAngleAA::setLines(const LineSegment& reference, const LineSegment& left, const LineSegment& right,
                          double zoom) {
    m_lines = {reference, left, right};
    m_rate = zoom;
    updateCenter();
}

// The centre is the mean of the six committed line ends, so it has to be renewed after each change
// to m_lines.
void AntAngleAA::updateCenter() {
    setCenter(meanPoint({m_lines[0].firstEnd(), m_lines[0].secondEnd(), m_lines[1].firstEnd(),
                         m_lines[1].secondEnd(), m_lines[2].firstEnd(), m_lines[2].secondEnd()}));
}

// Stored forms.

void AntAngleAA::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    saveLines(ini, section, kStartKey, kEndKey);
    for (int k = 0; k < 2; ++k) {
        // An unmoved label writes no key, and loadIni reads a missing key as a zero offset, so the
        // state survives saving and loading.
        if (!isZero(m_resultPoints[k])) {
            ini.setPoint(section, kResultPointKeys[k], m_resultPoints[k]);
        }
    }
    for (int k = 0; k < 2; ++k) {
        ini.setBool(section, kObtuseKeys[k], m_obtuse[k]);
    }
}

bool AntAngleAA::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    loadLines(ini, section, kStartKey, kEndKey);
    for (int k = 0; k < 2; ++k) {
        m_resultPoints[k] = ini.getPoint(section, kResultPointKeys[k], {0, 0});
        m_obtuse[k] = ini.getBool(section, kObtuseKeys[k], Measure2Angles::getDefaultObtuse());
    }
    return true;
}

void AntAngleAA::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    writeXmlLines(stream, "start%d", "end%d");
    for (int k = 0; k < 2; ++k) {
        stream.writeXmlPoint(kResultPointKeys[k], m_resultPoints[k]);
    }
    for (int k = 0; k < 2; ++k) {
        stream.writeXmlBool(kObtuseNames[k], m_obtuse[k]);
    }
}

// Creation and editing.

void AntAngleAA::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    if (step >= 0 && step <= 2) {
        // The base call comes first because the line is built from m_createStart. It starts with
        // no length and is stretched by dragCreate.
        m_lines[step] = LineSegment(m_createStart, m_createStart);
    }
}

void AntAngleAA::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step < 0 || step > 2) {
        return;
    }
    // Holding Shift asks for a constrained line; the key is read afresh on each move, so it can be
    // pressed or released during the drag.
    m_lines[step] = setConstrainedSegment(m_createStart, point, platform::desktop::keyState().shiftHeld());
    // The reference line alone makes no angle; from the first side line on there may be an old
    // result to drop.
    if (step >= 1) {
        clearResultText();
    }
}

// Returns 1 when another line is to follow, 2 when the third is done, and 0 for a step out of
// range or a line whose two ends give the same point after divideByRate.
int AntAngleAA::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (step < 0 || step > 2) {
        return 0;
    }
    dragCreate(image, point, step);
    updateCenter();
    if (divideByRate(m_lines[step].firstEnd()) == divideByRate(m_lines[step].secondEnd())) {
        return 0;
    }
    if (step < 2) {
        return 1;
    }
    clearResultText();
    return 2;
}

// Ends either kind of drag: commitDraggedLine takes care of a line and tells whether the
// measurements must go, while a label's movement is added to its offset. Moving a label changes no
// angle, so by itself it clears nothing.
bool AntAngleAA::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const int kind = handleKind(m_dragKind);
    const bool changed = commitDraggedLine();
    updateCenter();
    if (changed) {
        clearResultText();
    }
    if (kind == kFirstLabel || kind == kSecondLabel) {
        gfx::Point& offset = m_resultPoints[kind == kFirstLabel ? 0 : 1];
        // The same conversion as the live movement in drawAngleLabel, so the label does not jump
        // when it is released.
        offset = plus(offset, calcMoveDelta(m_dragSegment.firstEnd(), point, image, 1));
    }
    // From here on the offset contains the movement; were the drag kind left set, drawAngleLabel
    // would add it a second time.
    m_dragKind = 0;
    m_dragSegment = LineSegment();
    return true;
}

void AntAngleAA::mirror(int width) {
    // Mirrored in place, the left line stands on the right: the two change places.
    mirrorLines(width);
    std::swap(m_lines[1], m_lines[2]);
    updateCenter();
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

gfx::Rect AntAngleAA::labelViewRect(ImageInfo* image, int k) const {
    if (m_labelRects[k].isEmpty()) {
        return {};
    }
    LineSegment leader;
    return calcResultRect(image, m_labelRects[k], m_labelAnchors[k], kLabelTestAlign, false, leader);
}

int AntAngleAA::hitLabel(ImageInfo* image, gfx::Point point) const {
    // The label rectangles are compared in view coordinates, so the point has to be mapped there
    // too.
    const gfx::Point p = flipRotatePoint(point, image);
    for (int k = 0; k < 2; ++k) {
        const gfx::Rect box = labelViewRect(image, k);
        if (!box.isEmpty() && box.contains(p)) {
            // Counted from 1 to leave 0 for no hit. Where the labels overlap, the first one wins.
            return k + 1;
        }
    }
    return 0;
}

int AntAngleAA::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    // Lines come before labels, so a line running under a label can still be grabbed.
    if (const int code = hitTestLines(image, point, getLineCount(), false)) {
        return code;
    }
    switch (hitLabel(image, point)) {
    case 1:
        return kFirstLabel;
    case 2:
        return kSecondLabel;
    default:
        return AntObject::hitTest(image, point, extra, -1);
    }
}

bool AntAngleAA::hitResultText(ImageInfo* image, gfx::Point point) {
    const int label = hitLabel(image, point);
    if (label == 0) {
        return AntObject::hitResultText(image, point);
    }
    // Label 1 or 2 becomes index 0 or 1. Only this angle is invalidated; the other keeps its
    // measurement and its label.
    m_obtuse[label - 1] = !m_obtuse[label - 1];
    clearAngleResult(label - 1);
    return true;
}

// Measuring.

void AntAngleAA::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
    for (int k = 0; k < 2; ++k) {
        m_labelRects[k] = {};
        m_labelTexts[k].clear();
    }
}

void AntAngleAA::clearAngleResult(int k) {
    if (k != 0 && k != 1) {
        return;
    }
    // There is no result object until the first measurement.
    if (m_result) {
        m_result->invalidateAt(k);
    }
    // The empty rectangle takes the label out of the hit tests until the next draw, and the empty
    // text makes that draw fetch a new one.
    m_labelRects[k] = {};
    m_labelTexts[k].clear();
}

// Never returns null: the object is made on the first call, and is returned without measuring when
// k is out of range, the angle is still valid or there is no image.
Measure2Angles* AntAngleAA::measureAngle(int k, ImageInfo* image) {
    if (!m_result) {
        m_result = std::make_unique<Measure2Angles>();
    }
    if (k != 0 && k != 1) {
        return m_result.get();
    }
    if (m_result->isValidAt(k) || !image) {
        return m_result.get();
    }
    // Local copies of the lines in effect, so swapping their ends leaves the figure itself alone.
    LineSegment reference = getSegment(kReference);
    LineSegment side = getSegment(k + 1);
    // Side lines run top to bottom; the reference runs towards the angle's own end.
    if (side.y2 < side.y1) {
        side.swapEnds();
    }
    // For angle 0 the reference runs left to right and is passed first; for angle 1 it runs right
    // to left and is passed second. A reference from (10, 50) to (90, 50) is used as it stands for
    // angle 0 and as (90, 50) to (10, 50) for angle 1. The user may have drawn the line either
    // way, so without this the angle would depend on the drawing direction.
    if (k == 0) {
        if (reference.x2 < reference.x1) {
            reference.swapEnds();
        }
        m_result->measureAngle(reference, side, m_obtuse[0], 0);
    } else {
        if (reference.x1 < reference.x2) {
            reference.swapEnds();
        }
        m_result->measureAngle(side, reference, m_obtuse[1], 1);
    }
    m_result->setModality(image->getAttribute(ImageAttribute::Modality));
    // The lines are in stored units, so the image's size is scaled by m_rate to serve as bounds.
    m_result->getIntersection(getSegment(kReference), getSegment(k + 1),
                              scaleRect({0, 0, image->getColumns(), image->getRows()}, m_rate), k);
    return m_result.get();
}

MeasureResult* AntAngleAA::getMeasureResult(ImageInfo* image, int) {
    if (Measure2Angles* result = measureAngle(0, image)) {
        // Both calls fill the same object, so the pointer from the first one covers the second
        // angle as well.
        measureAngle(1, image);
        return result;
    }
    return nullptr;
}

std::string AntAngleAA::getMeasureText(ImageInfo* image, const MeasureLabelFormatter* formatter, double) {
    MeasureResult* result = getMeasureResult(image, 0);
    return result ? result->getResultText(formatter) : std::string();
}

// Drawing.

bool AntAngleAA::addGuideLines(gfx::Point meeting, const LineSegment& line, int radius) {
    return AntAngle2l::appendLineGuides(m_guides, meeting, line, radius);
}

void AntAngleAA::clearGuideLines() {
    m_guides.clear();
}

void AntAngleAA::drawAngleArc(bool antiAlias, gfx::Dc* dc, ImageInfo* image, int lineWidth,
                              const LineSegment& a, const LineSegment& b, gfx::Point x, bool acute,
                              bool firstAngle) const {
    // No arc is drawn when the lines meet only on the extension of the reference line.
    if (!a.isValid() || !b.isValid() || a.hitTest(x, kOnReferenceTolerance) == 0) {
        return;
    }
    // The table's ends name rays from X: the reference line's left or right end, the side
    // line's upper or lower end. Taken as directions from X, they stay on their rays when X lies
    // beyond a side line's ends too (an end itself would then lie on the other ray).
    const auto ray = [&](gfx::Point towards, gfx::Point from) {
        return plus(x, {geometry::clampToInt(std::int64_t{towards.x} - from.x),
                        geometry::clampToInt(std::int64_t{towards.y} - from.y)});
    };
    const gfx::Point leftRay = ray(smallerX(a), largerX(a)), rightRay = ray(largerX(a), smallerX(a));
    // With b from (40, 60) to (40, 100) and x at (40, 50), upRay is (40, 50 + 60 - 100) = (40,
    // 10), above x, although the line's upper end lies below x.
    const gfx::Point upRay = ray(smallerY(b), largerY(b)), downRay = ray(largerY(b), smallerY(b));
    gfx::Point p, q;
    // The acute angle takes the side line's upper ray and the obtuse one its lower ray. With p and
    // q in this order, left to up and up to right both turn clockwise, and left to down and down
    // to right both turn the other way, so one direction flag serves both angles.
    if (firstAngle) {
        p = leftRay;
        q = acute ? upRay : downRay;
    } else {
        p = acute ? upRay : downRay;
        q = rightRay;
    }
    const int r = AntAngle2l::kArcRadius;
    const gfx::Rect box{x.x - r, x.y - r, x.x + r, x.y + r};
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = arcToView(box, p, q, image, angle, centre);
    // Mirroring the view reverses the sense of turning, hence the opposite flag.
    const bool counterClockwise = image && image->isMirrored() ? acute : !acute;
    drawArc(antiAlias, dc, view, p, q, counterClockwise, m_color, lineWidth, m_drawType, getContrastColor(),
            0, angle, centre);
}

void AntAngleAA::drawAngleLabel(int k, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                                gfx::Point anchor, bool handles, bool leader) {
    // Labels are counted from 1 here, the arrays from 0.
    const int i = k - 1;
    // Emptied first, so that a return before the text is placed leaves no old rectangle to be hit.
    m_labelRects[i] = {};
    // The text is kept between draws and fetched again only after it was cleared.
    if (m_labelTexts[i].empty()) {
        if (Measure2Angles* result = measureAngle(i, image)) {
            m_labelTexts[i] = result->getAngleText(formatter, i);
        }
    }
    const gfx::LOGFONT* font = getFont(image);
    if (m_labelTexts[i].empty() || !font) {
        return;
    }
    // These values have to agree with kFirstLabel and kSecondLabel, which hitTest returns and
    // endDrag commits.
    const int dragged = handle::kResultText + k;
    const gfx::Point live = m_dragKind == dragged
                                ? calcMoveDelta(m_dragSegment.firstEnd(), m_dragSegment.secondEnd(), image, 1)
                                : gfx::Point{0, 0};
    gfx::Point at;
    int flags = kAnchorCentre;
    bool leaderWanted = false;
    // With m_resultLeave the offset is itself the position of the text. Otherwise it counts from a
    // base two mark sizes below the anchor: with anchor (100, 80), mark size 5 and offset (20,
    // -30), the base is (100, 90) and the text goes to (120, 60).
    if (m_resultLeave) {
        at = plus(m_resultPoints[i], live);
        flags = kAnchorRight;
        leaderWanted = leader;
    } else {
        const gfx::Point base = plus(anchor, {0, 2 * getMarkSize()});
        if (!isZero(m_resultPoints[i]) || m_dragKind == dragged) {
            at = plus(plus(m_resultPoints[i], live), base);
            leaderWanted = leader;
        } else {
            at = base;
        }
    }
    const gfx::Rect box = measureText(true, dc, at, font, m_labelTexts[i], flags, 0, {});
    // A leader would be pointless when the text covers its own anchor.
    leaderWanted = leaderWanted && !box.contains(anchor);
    // Kept as measured, before the mapping to the view, because labelViewRect does that mapping
    // itself.
    m_labelRects[i] = box;
    m_labelAnchors[i] = anchor;
    LineSegment leaderLine;
    const gfx::Rect view = calcResultRect(image, box, anchor, flags, leaderWanted, leaderLine);
    drawTextInRect(true, dc, view, font, m_labelTexts[i], 0, handles, m_color, m_drawType, getContrastColor(),
                   0, {});
    if (leaderWanted && leaderLine.isValid()) {
        drawDashDotLine(dc, leaderLine, m_color, 0, {});
    }
}

// Uses the image without a check, which draw has already made.
void AntAngleAA::drawAngle(int k, bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                           MeasureLabelFormatter* formatter, bool handles, bool numbers) {
    const LineSegment reference = getSegment(kReference), side = getSegment(k + 1);
    const int width = getLineWidth(image);
    const gfx::Rect bounds = scaleRect({0, 0, image->getColumns(), image->getRows()}, m_rate);
    // The label hangs on the middle of the reference line unless the lines meet inside the image.
    gfx::Point anchor = reference.getCenter();
    gfx::Point x;
    if (reference.intersectLine(side, x) && bounds.contains(x)) {
        if (AntAngle2l::isArcVisible(reference.angleTo(side, !m_obtuse[k]))) {
            drawAngleArc(antiAlias, dc, image, width, reference, side, x, !m_obtuse[k], k == 0);
        }
        // Both angles share m_guides, so the guides of the previous angle have to go first. They
        // are drawn even when the arc is left out.
        clearGuideLines();
        addGuideLines(x, reference, AntAngle2l::kArcRadius);
        addGuideLines(x, side, AntAngle2l::kArcRadius);
        AntAngle2l::drawGuides(*this, dc, image, m_guides, width);
        anchor = x;
    }
    if (numbers) {
        // The reference line has its number already.
        int angle = 0;
        gfx::Point centre;
        const LineSegment view(rectToView(side.asRect(), image, angle, centre));
        drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
    } else {
        drawAngleLabel(k + 1, dc, image, formatter, anchor, handles, true);
    }
}

void AntAngleAA::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int, int step) {
    // An image is required here, since the angles need its size for their bounds.
    if (!image || !dc) {
        return;
    }
    const int width = getLineWidth(image);
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    // Each line gets its own angle and centre from rectToView. Only the reference line is numbered
    // here; drawAngle numbers the side lines, so no line is numbered twice.
    const auto drawPart = [&](int part) {
        int angle = 0;
        gfx::Point centre;
        const LineSegment view(rectToView(getSegment(part).asRect(), image, angle, centre));
        drawLine(antiAlias, dc, view, handles, m_color, width, m_drawType, getContrastColor(), 0, angle,
                 centre);
        if (numbers && part == kReference) {
            drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        }
    };
    drawPart(kReference);
    // While the figure is being created, lines not yet placed are left out: step 0 shows the
    // reference line alone, step 1 adds the first angle and its side line, and other values draw
    // everything.
    if (step == 0) {
        return;
    }
    drawAngle(0, antiAlias, dc, image, formatter, handles, numbers);
    drawPart(1);
    if (step == 1) {
        return;
    }
    drawAngle(1, antiAlias, dc, image, formatter, handles, numbers);
    drawPart(2);
}
