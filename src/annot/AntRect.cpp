/*
 * Draws, edits, stores and measures a rectangle annotation that turns about its centre, with two
 * variants built on it: a region of interest that caches pixel statistics, and a display shutter.
 * m_rect holds the committed, unturned box and m_degree its angle. While drag runs it leaves
 * m_rect alone and updates the drag fields and the centre; hit tests, drawing, snapping and
 * measuring combine them through getRectInEffect, and endDrag commits that box. Saving and
 * exporting read m_rect directly.
 */
#include "annot/AntRect.h"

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

constexpr int kAntRectNumberDisplayMode = 4;
/// The region-statistics text of the rectangle.
constexpr int kRectText = '\'';

} // namespace

AntRect::AntRect(bool filled) : m_filled(filled) {}

// The zero offsets make copy skip its shift, so the duplicate lies exactly on the source.
std::unique_ptr<AntObject> AntRect::clone() const {
    auto copied = std::make_unique<AntRect>(m_filled);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

// Takes the source's committed box, so a drag still running on the source is not carried over by
// m_rect.
void AntRect::copy(const AntRect& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_rect = source.m_rect;
    m_filled = source.m_filled;
    m_degree = source.m_degree;
    if (dx != 0 || dy != 0)
        m_rect = offsetRect(m_rect, toStoredPoint(dx, dy));
}

// Accepts corners in any order; normalising first keeps left <= right and top <= bottom for the
// code that reads m_rect.
void AntRect::setRect(const gfx::Rect& rect) {
    m_rect = rect.normalized();
    centreOnRectInEffect();
}

gfx::Rect AntRect::getRectInEffect() const {
    return boxInEffect(m_rect, m_dragKind, m_dragSegment, m_degree);
}

// The box turns about the object's centre, so this has to follow a change of the box or the
// rectangle would swing about its old middle.
void AntRect::centreOnRectInEffect() {
    setCenter(middleOf(getRectInEffect()));
}

// Persistence.

void AntRect::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    saveBoxKeys(ini, section, m_rect, m_filled);
}

bool AntRect::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    // Reached only once the base fields have loaded; on failure m_rect and m_filled keep their
    // former values.
    loadBoxKeys(ini, section, m_rect, m_filled);
    return true;
}

void AntRect::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    writeBoxXml(stream, m_rect, m_filled);
}

void AntRect::writeGraphic(SFElementSet& set) const {
    addRectGraphic(set, m_rect);
}

// Creation and dragging.

void AntRect::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    m_rect = {m_createStart.x, m_createStart.y, m_createStart.x, m_createStart.y};
}

// Respans the box from the fixed m_createStart on each move, so nothing accumulates and the box
// may be inverted until endCreateStep normalises it.
void AntRect::dragCreate(ImageInfo* image, gfx::Point point, int) {
    m_rect = spanRect(m_createStart, point, platform::desktop::keyState().shiftHeld(), image);
    clearResultText();
}

int AntRect::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    // Flatness is judged in image pixels rather than stored units. At a scale rate of 4, sides
    // stored at 8 and 9 both fall in pixel column 2, so the rectangle is rejected with 0.
    const gfx::Rect pixels = divideByRateNormalized(m_rect);
    if (pixels.right == pixels.left || pixels.bottom == pixels.top)
        return 0;
    centreOnRectInEffect();
    clearResultText();
    return 2;
}

bool AntRect::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    return beginBoxDrag(image, point, handleCode, m_rect, true);
}

// The pointer is constrained in the rectangle's own unturned frame and then turned back, so that
// Shift yields a square aligned with the rectangle's sides and not with the screen.
void AntRect::drag(ImageInfo*, gfx::Point point) {
    const gfx::Point start = m_dragSegment.firstEnd();
    // The centre goes halfway between the drag's start and the pointer before the rotatePoint
    // calls, and must stay the same for all three of them so that the last one exactly reverses
    // the first two.
    setCenter((double(start.x) + point.x) / 2, (double(start.y) + point.y) / 2);
    const gfx::Point s = rotatePoint(start, true);
    gfx::Point p = rotatePoint(point, true);
    if (platform::desktop::keyState().shiftHeld()) {
        // The differences are taken in 64 bits because subtracting two int coordinates can
        // overflow; clampToInt brings the result back into range.
        const std::int64_t c = std::abs(std::int64_t{p.x} - s.x), d = std::abs(std::int64_t{p.y} - s.y);
        // The shorter offset grows to match the longer one and keeps its direction. With s = (10,
        // 10) and p = (13, 18), c is 3 and d is 8, so p.x becomes 18 and both sides measure 8. A
        // zero offset grows in the positive direction.
        if (c < d)
            p.x = geometry::clampToInt(p.x < s.x ? s.x - d : s.x + d);
        else
            p.y = geometry::clampToInt(p.y < s.y ? s.y - c : s.y + c);
    }
    const gfx::Point current = rotatePoint(p, false);
    m_dragSegment.x2 = current.x;
    m_dragSegment.y2 = current.y;
    // Only moving the body or pulling a corner drops the result here; other handle kinds leave it
    // standing.
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody || isCornerHandle(kind))
        clearResultText();
    // Replaces the provisional centre set above, which ignored the Shift constraint and the kind
    // of handle being dragged.
    centreOnRectInEffect();
}

bool AntRect::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // Must come before the base call: getRectInEffect needs m_dragKind and m_dragSegment as the
    // drag left them.
    m_rect = getRectInEffect();
    return AntObject::endDrag(image, point);
}

// Transforms.

bool AntRect::transform(double angle, double dx, double dy) {
    // moveCenter returns the offset it applied to the centre, and the box takes the same one, so
    // the two stay together. The angle set next is the new absolute angle, not an increment.
    m_rect = offsetRect(m_rect, moveCenter(toStoredVector(dx, dy)));
    setDegree(angle);
    clearResultText();
    return true;
}

void AntRect::mirror(int width) {
    // The width arrives in image pixels and is brought to stored units for the box; the base call
    // below gets it unscaled.
    const int w = roundToInt(getScaleRate() * width);
    reflectBoxX(m_rect, w);
    // A mirrored rectangle leans the other way, so 30 degrees becomes 330.
    setDegree(360 - m_degree);
    centreOnRectInEffect();
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntRect::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    // Turning the point back into the rectangle's frame lets the tests below treat the sides as
    // horizontal and vertical. Corners are tried first, so near a corner resizing wins over
    // moving.
    const gfx::Point p = rotatePoint(point, true);
    const gfx::Rect r = getRectInEffect();
    if (const int corner = hitTestCorners(r, p))
        return corner;
    if (m_filled) {
        if (r.contains(p))
            return handle::kBody;
    } else {
        // An unfilled rectangle is picked by its outline only; a point well inside falls through
        // to the base test, which gets the original unturned-back point.
        const LineSegment edges[] = {{r.left, r.top, r.right, r.top},
                                     {r.right, r.top, r.right, r.bottom},
                                     {r.right, r.bottom, r.left, r.bottom},
                                     {r.left, r.bottom, r.left, r.top}};
        for (const LineSegment& edge : edges)
            if (hitTestLine(edge, p, kHitTolerance) != handle::kNone)
                return handle::kBody;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntRect::isInside(const gfx::Rect& area) const {
    return isTurnedBoxInside(getRectInEffect(), area);
}

bool AntRect::snapPoint(gfx::Point& point) const {
    return snapToMiddle(getRectInEffect(), point);
}

// Drawing.

gfx::Rect AntRect::viewBox(ImageInfo* image, int& angle, gfx::Point& centre) const {
    return rectToViewRotated(getRectInEffect(), image, angle, centre);
}

void AntRect::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                   int, int) {
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = viewBox(image, angle, centre);
    drawRect(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, m_filled,
             m_filled ? m_color : getContrastColor(), angle, centre);
}

// The rectangular region of interest.

AntRectROI::AntRectROI() : Cloneable(false) {}
// Defined here, where MeasureROI is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
AntRectROI::~AntRectROI() = default;

// Being virtual, this is also reached from the drag, mirror and transform code of AntRect, so
// those edits force a new measurement at the next getMeasureResult.
void AntRectROI::clearResultText() {
    AntRect::clearResultText();
    annot::invalidateResult(m_result);
}

// Measures on demand and keeps the result until clearResultText invalidates it. Without an image
// it returns the result object as it stands, possibly not valid. The object stays owned by
// m_result, so callers must not delete the pointer.
MeasureResult* AntRectROI::getMeasureResult(ImageInfo* image, int mode) {
    if (!m_result)
        m_result = std::make_unique<MeasureROI>();
    if (m_result->isValid() || !image)
        return m_result.get();
    const gfx::Point centre{roundToInt(getCenterD().x), roundToInt(getCenterD().y)};
    m_result->measureRect(*image, getRectInEffect(), getScaleRate() / image->getMagnificationFactor(),
                          mode != 0, roundToInt(m_degree), centre);
    return m_result.get();
}

void AntRectROI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int) {
    // The counter advances whether the number or the result text is drawn, so later annotations
    // keep their numbering.
    if (formatter)
        ++formatter->labelNumber;
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = viewBox(image, angle, centre);
    drawRect(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, m_filled,
             m_filled ? m_color : getContrastColor(), angle, centre);
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    if (formatter && formatter->getDisplayMode(modality, getTypeName()) == kAntRectNumberDisplayMode)
        drawNumberInRect(dc, image, view, formatter->labelNumber);
    else
        drawResultForRect(dc, image, resultMode, formatter, getRectInEffect(), handles, true, kRectText);
}

// The rectangular shutter.

int AntRectShutter::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    const int result = AntRect::endCreateStep(image, point, step);
    // A flat rectangle returns 0 and leaves the enabled flag as it was; only a completed one
    // switches the shutter on.
    if (result == 2)
        m_enabled = true;
    return result;
}

// Hands out the box in effect, so a reader follows a drag in progress. The angle is not part of
// the answer, and draw likewise passes an angle of 0.
bool AntRectShutter::getRect(gfx::RECT& rect) const {
    const gfx::Rect r = getRectInEffect();
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

void AntRectShutter::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                          bool handles, int, int) {
    const gfx::Rect box = toZoomBox(image, getRectInEffect());
    // The image test also guards the getDisplayRect call; without an image only the outline is
    // drawn.
    if (image && m_enabled && m_maskActive)
        drawRectShutter(antiAlias, dc, box, handles, m_color, getLineWidth(image), image->getDisplayRect(),
                        m_drawType);
    else
        drawRect(antiAlias, dc, box, handles, m_color, getLineWidth(image), m_drawType, false,
                 getContrastColor(), 0, {0, 0});
}
