/*
 * Holds an ellipse as an unturned box plus an angle, and builds a region of interest with pixel
 * statistics on top of it. During a drag m_rect stays as it is: the mouse position goes into
 * m_dragSegment, rectInEffect derives the current box from it, and endDrag stores the outcome.
 * Geometry changes made by creation, dragging, transform and mirror call clearResultText, which
 * AntCircleROI overrides to invalidate its statistics. The next getMeasureResult with an image
 * then measures again.
 */
#include "annot/AntCircle.h"

#include <cmath>
#include <cstdlib>

#include "annot/BoxKeys.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/StraightLine.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr int kNumberDisplayMode = 4;
/// The region-statistics text of the circle.
constexpr int kCircleText = 40;

DoublePoint toDouble(gfx::Point p) {
    return {double(p.x), double(p.y)};
}

gfx::Point rounded(const DoublePoint& p) {
    return {roundToInt(p.x), roundToInt(p.y)};
}

} // namespace

AntCircle::AntCircle(bool filled, bool keepSquare) : m_filled(filled), m_keepSquare(keepSquare) {}

std::unique_ptr<AntObject> AntCircle::clone() const {
    auto copied = std::make_unique<AntCircle>(m_filled, m_keepSquare);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntCircle::copy(const AntCircle& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_rect = source.m_rect;
    m_filled = source.m_filled;
    m_keepSquare = source.m_keepSquare;
    m_degree = source.m_degree;
    if (dx != 0 || dy != 0)
        m_rect = offsetRect(m_rect, toStoredPoint(dx, dy));
}

// The box is stored normalised. The centre is computed in double, which avoids int overflow in the
// sum and keeps halves: edges 10 and 15 give 12.5.
void AntCircle::setRect(const gfx::Rect& rect) {
    m_rect = rect.normalized();
    setCenter((double(m_rect.left) + m_rect.right) / 2, (double(m_rect.top) + m_rect.bottom) / 2);
}

gfx::Rect AntCircle::rectInEffect() const {
    return boxInEffect(m_rect, m_dragKind, m_dragSegment, m_degree);
}

// Unlike rectInEffect, this also updates the centre. In a corner drag the centre is the middle of
// the drag segment, whose ends are opposite corners of the box as it appears turned; in a body
// drag it is the middle of the moved box. In other states the centre is left alone.
gfx::Rect AntCircle::getRect() {
    const gfx::Rect box = rectInEffect();
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody)
        setCenter((double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2);
    else if (isCornerHandle(kind))
        setCenter((double(m_dragSegment.x1) + m_dragSegment.x2) / 2,
                  (double(m_dragSegment.y1) + m_dragSegment.y2) / 2);
    return box;
}

// Persistence.

void AntCircle::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    saveBoxKeys(ini, section, m_rect, m_filled);
}

bool AntCircle::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    loadBoxKeys(ini, section, m_rect, m_filled);
    return true;
}

void AntCircle::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    writeBoxXml(stream, m_rect, m_filled);
}

void AntCircle::writeGraphic(SFElementSet& set) const {
    addEllipseGraphic(set, m_rect);
}

// Creation.

bool AntCircle::squareWhileCreating() const {
    return m_keepSquare || platform::desktop::keyState().shiftHeld();
}

bool AntCircle::hasArea() const {
    // Tested after division by the rate, since a box can have some size in stored units and still
    // collapse to nothing in image pixels.
    const gfx::Rect box = divideByRateNormalized(m_rect);
    return box.right != box.left && box.bottom != box.top;
}

void AntCircle::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The base call has to come first, because the box starts from m_createStart and not from the
    // point passed in.
    AntObject::beginCreate(image, point, extra, step);
    m_rect = {m_createStart.x, m_createStart.y, m_createStart.x, m_createStart.y};
}

void AntCircle::dragCreate(ImageInfo* image, gfx::Point point, int) {
    m_rect = spanRect(m_createStart, point, squareWhileCreating(), image);
    clearResultText();
}

int AntCircle::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    // The release position counts as a last drag step. The box is normalised only now, since the
    // stroke may have run left or up from its start. A box without area returns before the centre
    // is set.
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    if (!hasArea())
        return 0;
    const gfx::Rect box = rectInEffect();
    setCenter((double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2);
    clearResultText();
    return 2;
}

// Dragging.

bool AntCircle::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    return beginBoxDrag(image, point, handleCode, m_rect, true);
}

void AntCircle::drag(ImageInfo* image, gfx::Point point) {
    const int kind = handleKind(m_dragKind);
    // A body drag only records the mouse position; rectInEffect works out the shifted box from the
    // two ends of the segment.
    if (kind == handle::kBody) {
        m_dragSegment.x2 = point.x;
        m_dragSegment.y2 = point.y;
        clearResultText();
        return;
    }
    if (!isCornerHandle(kind)) {
        AntObject::drag(image, point);
        return;
    }
    // The first end is the corner that stays put, as seen on the turned box. Opposite corners lie
    // symmetrically about the centre, so the midpoint between it and the mouse is the new centre.
    // Turning both by -m_degree about that point gives the diagonal of the unturned box, where
    // width and height can be compared.
    const DoublePoint start = toDouble(m_dragSegment.firstEnd());
    const DoublePoint c{(start.x + point.x) / 2, (start.y + point.y) / 2};
    setCenter(c);
    const DoublePoint s = rotateDoublePoint(start, c, -m_degree);
    DoublePoint p = rotateDoublePoint(toDouble(point), c, -m_degree);
    if (m_keepSquare || platform::desktop::keyState().shiftHeld()) {
        const double dx = p.x - s.x, dy = p.y - s.y;
        // The longer side wins and each direction is kept: with s at (0,0) and p at (30,-20), side
        // is 30 and p becomes (30,-30). Squaring has to happen in this unturned frame, or the
        // sides would not be those of the box.
        const double side = std::max(std::fabs(dx), std::fabs(dy));
        p = {s.x + (dx < 0 ? -side : side), s.y + (dy < 0 ? -side : side)};
    }
    // The corner goes back to the turned position, the form in which m_dragSegment holds its ends.
    const gfx::Point current = rounded(rotateDoublePoint(p, c, m_degree));
    m_dragSegment.x2 = current.x;
    m_dragSegment.y2 = current.y;
    // Squaring may have moved the corner away from the mouse, so the centre is taken again from
    // the final ends. The sum is made in 64 bits to avoid overflow.
    setCenter(gfx::Point{geometry::clampToInt((std::int64_t{m_dragSegment.x1} + current.x) / 2),
                         geometry::clampToInt((std::int64_t{m_dragSegment.y1} + current.y) / 2)});
    clearResultText();
}

bool AntCircle::endDrag(ImageInfo* image, gfx::Point point) {
    // The box is stored while m_dragKind and m_dragSegment still describe the drag, since getRect
    // derives it from them; the base call therefore comes last.
    drag(image, point);
    m_rect = getRect();
    setCenter((double(m_rect.left) + m_rect.right) / 2, (double(m_rect.top) + m_rect.bottom) / 2);
    return AntObject::endDrag(image, point);
}

// Transforms.

bool AntCircle::transform(double angle, double dx, double dy) {
    // The box is shifted by what moveCenter returns, which keeps it in step with the centre.
    m_rect = offsetRect(m_rect, moveCenter(toStoredVector(dx, dy)));
    setDegree(angle);
    clearResultText();
    return true;
}

void AntCircle::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    reflectBoxX(m_rect, w);
    // A reflection reverses the sense of the turn, so 30 degrees become 330. The angle is set
    // before rectInEffect, which reads it.
    setDegree(360 - m_degree);
    const gfx::Rect box = rectInEffect();
    setCenter((double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2);
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntCircle::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    // Turning the point back into the object's frame lets the tests below treat the box as
    // unturned. Corners are tried first, so they win over the body where both would match.
    const gfx::Point p = rotatePoint(point, true);
    const gfx::Rect box = getRect();
    if (const int corner = hitTestCorners(box, p))
        return corner;
    // snapToEllipse writes the snapped position into its argument, so it works on a copy.
    gfx::Point probe = p;
    if (m_filled ? ptInEllipse(p, box) : snapToEllipse(probe, box, kHitTolerance))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntCircle::isInside(const gfx::Rect& area) const {
    return isTurnedBoxInside(rectInEffect(), area);
}

bool AntCircle::snapPoint(gfx::Point& point) const {
    return snapToMiddle(rectInEffect(), point);
}

// Drawing.

gfx::Rect AntCircle::viewBox(ImageInfo* image, const gfx::Rect& box, int& angle, gfx::Point& centre) const {
    return rectToViewRotated(box, image, angle, centre);
}

void AntCircle::drawOutline(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const gfx::Rect& view,
                            bool handles, int angle, gfx::Point centre) const {
    drawEllipse(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, m_filled,
                getContrastColor(), 0, angle, centre);
}

void AntCircle::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                     int resultMode, int) {
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = viewBox(image, rectInEffect(), angle, centre);
    drawCaptionAt(antiAlias, dc, image, middleOf(view), handles, 0);
    drawOutline(antiAlias, dc, image, view, handles, angle, centre);
    // The corners are those of the unturned view box; the angle and centre passed along turn each
    // mark into place.
    if (resultMode != 0)
        for (const gfx::Point& corner : rectCorners(view, false))
            drawPointMark(antiAlias, dc, corner, getMarkSize(), false, m_color, 1, m_drawType,
                          getContrastColor(), angle, centre);
}

// The circular region of interest.

AntCircleROI::AntCircleROI() : Cloneable(false, false) {}
// Defined here because the header only declares MeasureROI, and destroying the unique_ptr needs
// the complete type.
AntCircleROI::~AntCircleROI() = default;

void AntCircleROI::clearResultText() {
    AntCircle::clearResultText();
    annot::invalidateResult(m_result);
}

// The result is created on first use and stays owned by this object. Without an image a stale or
// new result is returned unmeasured, so callers must check isValid rather than test for null.
MeasureResult* AntCircleROI::getMeasureResult(ImageInfo* image, int mode) {
    if (!m_result)
        m_result = std::make_unique<MeasureROI>();
    if (!m_result->isValid() && image) {
        // The ellipse is measured as drawn: turned with the object about its centre. The walk
        // takes the rectangle in stored units but the centre as it is, in image pixels.
        const double rate = getScaleRate() / image->getMagnificationFactor();
        const gfx::Point centre =
            ImageInfo::unzoomPoint(rate, {roundToInt(getCenterD().x), roundToInt(getCenterD().y)});
        m_result->measureEllipse(*image, rectInEffect(), rate, mode != 0, roundToInt(m_degree), centre);
    }
    return m_result.get();
}

void AntCircleROI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                        bool handles, int resultMode, int) {
    // The number advances before the display mode is looked at, so a circle takes its number even
    // when it shows the full text instead.
    if (formatter)
        ++formatter->labelNumber;
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect box = rectInEffect();
    const gfx::Rect view = viewBox(image, box, angle, centre);
    drawOutline(antiAlias, dc, image, view, handles, angle, centre);
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    // The number is placed in the view box, while the result text is given the box in stored
    // units.
    if (formatter && formatter->getDisplayMode(modality, getTypeName()) == kNumberDisplayMode)
        drawNumberInRect(dc, image, view, formatter->labelNumber);
    else
        drawResultForRect(dc, image, resultMode, formatter, box, handles, true, kCircleText);
}
