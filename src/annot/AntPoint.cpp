/*
 * Keeps, edits and draws annotations that hang on one image point: a cross mark, a density
 * readout, a circled number and a short arrow. Creating one writes the point directly, while a
 * body drag only records the movement in the drag segment until endDrag folds it into the stored
 * point. In between, pointInEffect joins the two, so a picture drawn mid-drag and a hit test
 * agree. Body drags and mirroring clear the result text, which for the density also marks its
 * lazily built measurement as stale. The INI and XML methods run the base's part first and then
 * add their own value.
 */
#include "annot/AntPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/messages/Language.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureDensity.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

// Saved sections are read back by these names. After renaming one, existing data would load with
// the fallback: point (0, 0), number 0 or way 0.
constexpr const char* kPointKey = "POINT";
constexpr const char* kAntPointNumberKey = "NO";
constexpr const char* kWayKey = "WAY";
/// How far below the mark a caption starts.
constexpr int kCaptionDrop = 14;
// In this display mode a density mark shows its running number instead of its measured result.
constexpr int kAntPointNumberDisplayMode = 4;
/// The result-text kind of the density drawer.
constexpr int kDensityResult = 27;
/// The point arrow: its tail offsets by way, its head and the half side of its hit box.
constexpr gfx::Point kTails[] = {{0, -30}, {20, -20}, {30, 0},  {20, 20},
                                 {0, 30},  {-20, 20}, {-30, 0}, {-20, -20}};
constexpr int kPointArrowHead = 20;
constexpr int kPointArrowHalfAngle = 15;
constexpr int kArrowBox = 17;

// 0 stands for no presentation scaling, also without an image; the callers test for a value above
// 0 before they use it.
double presentationScale(const ImageInfo* image) {
    return image ? image->getEnlargingScale() : 0;
}

int ceilToInt(double v) {
    return static_cast<int>(std::ceil(v));
}

} // namespace

// The point.

void AntPoint::copy(const AntPoint& source, double factor, double dx, double dy) {
    // The factor goes to the base part only. The point is taken over unscaled and then shifted,
    // with the offset first converted to stored units because m_point is held in them.
    copyFrom(source, factor, dx, dy);
    m_point = source.m_point;
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        m_point = offsetPoint(m_point, d);
    }
}

// Moves the centre along with the point. Code that writes m_point directly, as beginCreate and
// beginDrag do, leaves the centre behind until the next call of this method.
void AntPoint::setPoint(gfx::Point point) {
    m_point = point;
    setCenter(m_point);
}

// Only a body drag moves the point; for another drag kind the recorded movement is ignored.
gfx::Point AntPoint::pointInEffect() const {
    if (handleKind(m_dragKind) != handle::kBody)
        return m_point;
    return offsetByDrag(m_point, m_dragSegment);
}

bool AntPoint::transform(double angle, double dx, double dy) {
    const gfx::Point d = toStoredPoint(dx, dy);
    // The sum is formed in 64 bits and clamped, so a point near the int limits stops there instead
    // of overflowing.
    setPoint({geometry::clampToInt(std::int64_t{m_point.x} + d.x),
              geometry::clampToInt(std::int64_t{m_point.y} + d.y)});
    setDegree(angle);
    return true;
}

void AntPoint::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, kPointKey, m_point);
}

bool AntPoint::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    setPoint(ini.getPoint(section, kPointKey, {0, 0}));
    return true;
}

void AntPoint::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("point", m_point);
}

void AntPoint::writeGraphic(SFElementSet& set) const {
    addPointGraphic(set, m_point.x, m_point.y);
}

void AntPoint::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    m_point = point;
}

// The text is cleared on each move because a result belongs to the old position. The call is
// virtual, so a density also drops its measurement here.
void AntPoint::dragCreate(ImageInfo*, gfx::Point point, int) {
    setPoint(point);
    clearResultText();
}

// The final position is applied like one more drag step, so a plain click without movement still
// sets the centre.
int AntPoint::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    return 2;
}

bool AntPoint::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // Brings the stored point to the display rate, so that mouse movement can be added to it
    // unconverted: at rate 2, (100, 50) becomes (200, 100).
    m_point = scalePoint(m_point, getDisplayRate(image));
    return AntObject::beginDrag(image, point, handleCode);
}

void AntPoint::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // The mark follows the mouse itself, not an axis-held point.
    m_dragSegment.x2 = point.x;
    m_dragSegment.y2 = point.y;
    // Other drag kinds leave the point where it is, so their result stays valid.
    if (handleKind(m_dragKind) == handle::kBody)
        clearResultText();
}

bool AntPoint::endDrag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    m_dragSegment.x2 = point.x;
    m_dragSegment.y2 = point.y;
    // The movement is folded in while the drag kind still says body; otherwise pointInEffect would
    // return the old point and the move would be lost. Calling this twice within one drag would
    // add the movement twice.
    setPoint(pointInEffect());
    return AntObject::endDrag(image, point);
}

void AntPoint::mirror(int width) {
    // The image width is brought to the scale rate first, because the point's x is held at that
    // rate.
    setPoint({geometry::reflect(roundToInt(getScaleRate() * width), m_point.x), m_point.y});
    clearResultText();
    AntObject::mirror(width);
}

int AntPoint::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (isNearPoint(point, pointInEffect(), kHitTolerance))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, step);
}

bool AntPoint::isInside(const gfx::Rect& area) const {
    // The area is normalized first, so a selection rectangle dragged up or to the left works too.
    return isInsidePolygon(pointInEffect(), rectCorners(area.normalized(), false));
}

bool AntPoint::snapPoint(gfx::Point& point) const {
    return isNearPoint(point, pointInEffect(), kHitTolerance);
}

void AntPoint::markSize(const ImageInfo* image, int& halfSize, int& width) {
    annot::internal::markSize(image, halfSize, width);
}

// Hands back both the view point and the half size, so that callers can place text below the mark
// without converting again.
gfx::Point AntPoint::drawMark(bool antiAlias, gfx::Dc* dc, ImageInfo* image, bool handles, int& halfSize) {
    int angle = 0, width = 1;
    gfx::Point centre;
    const gfx::Point view = pointToView(pointInEffect(), image, angle, centre);
    markSize(image, halfSize, width);
    drawPointMark(antiAlias, dc, view, halfSize, handles, m_color, width, m_drawType, getContrastColor(),
                  angle, centre);
    return view;
}

void AntPoint::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                    int, int) {
    int halfSize = 0;
    const gfx::Point view = drawMark(antiAlias, dc, image, handles, halfSize);
    if (!m_caption.empty())
        drawText(antiAlias, dc, {view.x, view.y + kCaptionDrop}, getFont(image), m_caption, kAnchorCentre,
                 handles, m_color, m_drawType, getContrastColor(), 0, view);
}

// The density.

AntDensity::AntDensity() = default;
// Defined here because the header only forward-declares MeasureDensity, and unique_ptr needs the
// complete type to delete it.
AntDensity::~AntDensity() = default;

bool AntDensity::snapPoint(gfx::Point&) const {
    return false;
}

// The result object is kept and only invalidated, so a pointer handed out earlier by
// getMeasureResult still refers to it.
void AntDensity::clearResultText() {
    AntObject::clearResultText();
    if (m_result)
        m_result->invalidate();
}

// The density keeps ownership of the returned result. It is created on first use, and without an
// image it is returned unmeasured, so it may be invalid.
MeasureResult* AntDensity::getMeasureResult(ImageInfo* image, int) {
    if (!m_result)
        m_result = std::make_unique<MeasureDensity>();
    if (m_result->isValid() || !image)
        return m_result.get();
    const gfx::Point p = pointInEffect();
    const gfx::Rect atRate = divideByRateScaled({p.x, p.y, p.x, p.y});
    // A JSCALE of 0 means no magnification was recorded: the display rate reads it as 1 too.
    const double jscale = std::fabs(m_jscale) < geometry::kDoubleMin ? 1.0 : m_jscale;
    // Goes from the rate-free position to the image's pixels. With a magnification factor of 2 and
    // m_jscale 4 the scale is 0.5, so (200, 100) reads pixel (100, 50).
    const gfx::Point pixel = scalePoint({atRate.left, atRate.top}, image->getMagnificationFactor() / jscale);
    m_result->measure(*image, pixel);
    return m_result.get();
}

void AntDensity::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int) {
    // Counted in every display mode, not just when the number is shown, so the numbers follow the
    // order in which densities are drawn with this formatter.
    if (formatter)
        ++formatter->labelNumber;
    int halfSize = 0;
    const gfx::Point view = drawMark(antiAlias, dc, image, handles, halfSize);
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    if (formatter && formatter->getDisplayMode(modality, getTypeName()) == kAntPointNumberDisplayMode)
        drawNumber(dc, image, {view.x, view.y + halfSize}, formatter->labelNumber);
    else
        drawResultForPoint(dc, image, resultMode, formatter, pointInEffect(), handles, true, kDensityResult);
}

// The number.

std::unique_ptr<AntObject> AntNumber::clone() const {
    // The number goes through the constructor because copy carries only the base part and the
    // point.
    auto copied = std::make_unique<AntNumber>(m_number);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

bool AntNumber::setNumber(int number) {
    m_number = number;
    return true;
}

void AntNumber::saveIni(IniFile& ini, const std::string& section) const {
    AntPoint::saveIni(ini, section);
    ini.setInt(section, kAntPointNumberKey, m_number);
}

bool AntNumber::loadIni(IniFile& ini, const std::string& section) {
    if (!AntPoint::loadIni(ini, section))
        return false;
    // A missing entry gives 0, which draw shows as "*", as it does for negative numbers.
    m_number = ini.getInt(section, kAntPointNumberKey, 0);
    return true;
}

void AntNumber::writeXml(ZubStream& stream) const {
    AntPoint::writeXml(stream);
    stream.writeXmlInt("number", m_number);
}

int AntNumber::hitTest(ImageInfo* image, gfx::Point point, int, int) {
    // Only the box kept by the last draw counts; neither closeness to the point nor the base's own
    // test is used.
    return isInsidePolygon(point, getViewCorners(image, pointInEffect())) ? handle::kBody : handle::kNone;
}

void AntNumber::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                     int, int) {
    m_captionRect = {};
    const std::string text = m_number > 0 ? util::getNumberLabel(m_number) : "*";
    int angle = 0;
    gfx::Point centre;
    const gfx::Point view = pointToView(pointInEffect(), image, angle, centre);
    const gfx::LOGFONT* font = getFont(image);
    const gfx::Rect measured = measureText(antiAlias, dc, {0, 0}, font, text, 0, 0, {0, 0});
    // The larger extent makes the box square, so the ellipse comes out as a circle: text of 24 by
    // 15 gives side 24 and a box from -12 to 12. An odd side of 15 runs from -7 to 8 and keeps its
    // full width.
    const int side = std::max(measured.right - measured.left, measured.bottom - measured.top);
    // The circle's box about the point.
    const gfx::Rect around{-side / 2, -side / 2, side - side / 2, side - side / 2};
    const gfx::Rect square = offsetRect(around, view);
    const double s = presentationScale(image);
    // Rounded up, so a small positive scale still gives a visible pen: 0.4 gives 1 and 1.5 gives
    // 2.
    const int width = s > 0 ? ceilToInt(s) : 1;
    drawEllipse(antiAlias, dc, square, false, m_color, width, m_drawType, false, getContrastColor(), 0, 0,
                view);
    drawTextInRect(antiAlias, dc, square, font, text, kAnchorCentre | kAnchorMiddle, false, m_color, plain,
                   getContrastColor(), 0, view);
    if (handles)
        drawDottedFrame(dc, square, m_color, 0, view);
    // Kept in stored units about the point, for the hit test.
    const double rate = getDisplayRate(image);
    // At rate 2 a box from -12 to 12 is kept as -6 to 6. A rate of practically 0 counts as 1 to
    // avoid the division.
    const gfx::Rect stored = scaleRect(around, std::fabs(rate) < geometry::kDoubleMin ? 1.0 : 1.0 / rate);
    m_captionRect = offsetRect(stored, pointInEffect());
}

// The point arrow.

std::unique_ptr<AntObject> AntPointArrow::clone() const {
    // The way is passed to the constructor because copy does not carry it.
    auto copied = std::make_unique<AntPointArrow>(m_way);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntPointArrow::saveIni(IniFile& ini, const std::string& section) const {
    AntPoint::saveIni(ini, section);
    ini.setInt(section, kWayKey, m_way);
}

bool AntPointArrow::loadIni(IniFile& ini, const std::string& section) {
    if (!AntPoint::loadIni(ini, section))
        return false;
    // The value is taken unchecked; arrowSegment handles ways outside the table.
    m_way = ini.getInt(section, kWayKey, 0);
    return true;
}

void AntPointArrow::writeXml(ZubStream& stream) const {
    AntPoint::writeXml(stream);
    stream.writeXmlInt("way", m_way);
}

LineSegment AntPointArrow::arrowSegment(const ImageInfo* image) const {
    const gfx::Point p = pointInEffect();
    int way = m_way;
    // m_way itself stays 0, so the direction is chosen anew on each call and the arrow can turn
    // while it is dragged across the image.
    if (way == 0) {
        const gfx::Size size = image ? image->getImageSize(false) : gfx::Size{};
        const int w3 = size.cx / 3, h3 = size.cy / 3;
        // The tail lies towards the nearer edge or corner. In a 900 by 600 image, (100, 100) gives
        // way 8 with its tail up and to the left, while (450, 250) lies in the middle column's
        // upper half and gives way 1.
        if (p.x < w3)
            way = p.y < h3 ? 8 : p.y > 2 * h3 ? 6 : 7;
        else if (p.x > 2 * w3)
            way = p.y < h3 ? 2 : p.y > 2 * h3 ? 4 : 3;
        else
            way = p.y < size.cy / 2 ? 1 : 5;
    }
    // Guards the table lookup below, which takes way - 1 as its index.
    if (way < 1 || way > 8)
        return {};
    const gfx::Point d = kTails[way - 1];
    return LineSegment(
        p, {geometry::clampToInt(std::int64_t{p.x} + d.x), geometry::clampToInt(std::int64_t{p.y} + d.y)});
}

int AntPointArrow::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const LineSegment arrow = arrowSegment(image);
    // The box sits on the middle of the shaft, not on the tip.
    if (arrow.isValid() && boxAround(arrow.getCenter(), kArrowBox).contains(point))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, step);
}

void AntPointArrow::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                         bool handles, int, int) {
    const LineSegment arrow = arrowSegment(image);
    if (!arrow.isValid())
        return;
    int angle = 0;
    gfx::Point centre;
    LineSegment view(rectToView(arrow.asRect(), image, angle, centre));
    // The same length in pixels at any zoom.
    const double rate = getDisplayRate(image);
    // The tip is the start and stays in place; only the tail moves. At rate 2 a 30-unit arrow is
    // 60 long in the view and is cut back to 30.
    view = view.resizeFromStart(view.getLength() / (std::fabs(rate) < geometry::kDoubleMin ? 1.0 : rate));
    int head = kPointArrowHead, width = m_lineWidth;
    const double s = presentationScale(image);
    if (s > 0) {
        head = ceilToInt(kPointArrowHead * s);
        width = ceilToInt(m_lineWidth * s);
        // This setting outlasts the drawArrow call, so it is switched off again under the same
        // condition; otherwise later arrows drawn with it would be affected.
        setExtendShaft(true);
    }
    drawArrow(antiAlias, dc, view, kHeadNotched, head, kPointArrowHalfAngle, false, false, m_color, width,
              m_drawType, getContrastColor(), angle, centre);
    if (s > 0)
        setExtendShaft(false);
    if (handles)
        drawDottedFrame(dc, boxAround(view.getCenter(), kArrowBox), m_color, angle, centre);
}
