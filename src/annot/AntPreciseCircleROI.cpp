/*
 * Implements a circular region whose size is prescribed, as a diameter or an area, instead of
 * being drawn out with the mouse. The nominal size and the stored box are kept in step: makeRect
 * turns the size into a box by pixel spacing and zoom, and setValueFromDrag turns a drag distance
 * back into a size. Dragging moves the circle, with Shift it resizes it, and a press and release
 * on the same spot steps to the style's next preset. The preset last used is shared by all
 * circles, so a new one starts from it.
 */
#include "annot/AntPreciseCircleROI.h"

#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/StraightLine.h"
#include "core/files/LogWriter.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasurePreciseCircleROI.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kAntPreciseCircleROIRectKey = "RECT";
// VALTYPE decides how VALUE is read: 0 for a diameter, 1 for an area.
constexpr const char* kValueTypeKey = "VALTYPE";
constexpr const char* kValueKey = "VALUE";
constexpr int kAntPreciseCircleROINumberDisplayMode = 4;
/// The region-statistics text of the precise circle.
constexpr int kPreciseText = 41;
constexpr double kAntPreciseCircleROIPi = 3.141592653589793;
constexpr double kInversePi = 0.3183098861837907;

// A corner drag moves the circle just as a body drag does. The range test relies on the corner
// kinds having consecutive values from X1Y1 to X2Y2.
bool movesTheCircle(int kind) {
    return kind == handle::kBody || (kind >= handle::kCornerX1Y1 && kind <= handle::kCornerX2Y2);
}

// The key is read at the moment of the call, so the answer can change from one step of a drag to
// the next.
bool antPreciseCircleROIShiftHeld() {
    return platform::desktop::keyState().shiftHeld();
}

/// The pixel size of the conversions: the root mean square of the two spacings.
double pixelSize(double sx, double sy) {
    // Equal spacings come back unchanged: 0.5 and 0.5 give the root of 0.5 divided by the root of
    // 2, which is 0.5.
    return std::sqrt(sx * sx + sy * sy) / std::sqrt(2.0);
}

/// The square about a centre whose half-size is the length of a vector.
gfx::Rect squareAbout(gfx::Point centre, gfx::Point delta) {
    // A vector of (3,4) has length 5, so about (100,100) the box runs from 95 to 105. The
    // half-size is 64 bits wide, so the sums cannot overflow before they are clamped.
    const std::int64_t h = roundToInt(std::hypot(double(delta.x), double(delta.y)));
    return {geometry::clampToInt(centre.x - h), geometry::clampToInt(centre.y - h),
            geometry::clampToInt(centre.x + h), geometry::clampToInt(centre.y + h)};
}

void setMiddle(AntObject& object, const gfx::Rect& box) {
    // Adding as doubles avoids int overflow and keeps half units: edges at 0 and 5 have their
    // middle at 2.5.
    object.setCenter((double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2);
}

} // namespace

int AntPreciseCircleROI::lastPresetIndex = 0;

AntPreciseCircleROI::AntPreciseCircleROI() : m_presetIndex(lastPresetIndex) {}
AntPreciseCircleROI::~AntPreciseCircleROI() = default;

void AntPreciseCircleROI::copy(const AntPreciseCircleROI& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_rect = source.m_rect;
    m_presetIndex = source.m_presetIndex;
    m_valueType = source.m_valueType;
    m_value = source.m_value;
    if (dx != 0 || dy != 0)
        m_rect = offsetRect(m_rect, toStoredPoint(dx, dy));
}

// Only the nominal size changes here. The box keeps its old extent until makeRect is called for it
// again.
void AntPreciseCircleROI::setSize(int valueType, double value) {
    m_valueType = valueType;
    m_value = value;
    clearResultText();
}

void AntPreciseCircleROI::setRect(const gfx::Rect& rect) {
    m_rect = rect;
    setMiddle(*this, m_rect);
}

void AntPreciseCircleROI::setStyle(const AntStyle& style) {
    AntObject::setStyle(style);
    const int count = static_cast<int>(m_styleValues.size());
    // A preset index that the new style does not have falls back to the first: index 4 with three
    // presets becomes 0. A style without presets fails the next test as well and leaves the size
    // alone.
    if (m_presetIndex >= count || m_presetIndex < 0)
        m_presetIndex = 0;
    if (m_presetIndex < count) {
        const AntStyleValue& preset = m_styleValues[static_cast<std::size_t>(m_presetIndex)];
        setSize(preset.type, preset.value);
    }
}

// The size.

double AntPreciseCircleROI::nominalDiameter() const {
    // An area is turned into the diameter of the circle that has it, the root of 4A/pi: 100 gives
    // about 11.28.
    return m_valueType == 0 ? m_value : std::sqrt(m_value * 4 * kInversePi);
}

double AntPreciseCircleROI::nominalArea() const {
    // The reverse conversion is d * d * pi / 4: a diameter of 10 gives about 78.54.
    return m_valueType == 1 ? m_value : m_value * m_value * kAntPreciseCircleROIPi * 0.25;
}

gfx::Rect AntPreciseCircleROI::makeRect(gfx::Point centre, const ImageInfo* image) const {
    double sx = 1, sy = 1;
    if (image) {
        sx = image->getPixelSpacingX(true);
        sy = image->getPixelSpacingY(true);
        // The negated comparison also catches a spacing that is not a number. Such values, zero
        // and negative ones count as 1, so the division below stays defined.
        if (!(sx > geometry::kDoubleMin))
            sx = 1;
        if (!(sy > geometry::kDoubleMin))
            sy = 1;
    }
    // Half the diameter is divided by the pixel size and brought to the zoom. A diameter of 10 at
    // spacing 0.5 and rate 2 gives 5, then 10, then 20, so the box is 40 wide.
    const std::int64_t h = roundToInt(nominalDiameter() * 0.5 / pixelSize(sx, sy) * m_rate);
    return {geometry::clampToInt(centre.x - h), geometry::clampToInt(centre.y - h),
            geometry::clampToInt(centre.x + h), geometry::clampToInt(centre.y + h)};
}

void AntPreciseCircleROI::setValueFromDrag(gfx::Point delta, const ImageInfo* image) {
    // This runs makeRect backwards, with the drag length as the radius. At rate 2, (12,16) becomes
    // (6,8) with length 10; at spacing 0.5 the diameter is 0.5 * 2 * 10 = 10. For an area type,
    // the area of that circle is stored instead.
    const gfx::Point v = divideByRate(delta);
    const double r = std::hypot(double(v.x), double(v.y));
    const double sx = image ? image->getPixelSpacingX(true) : 1,
                 sy = image ? image->getPixelSpacingY(true) : 1;
    const double d = pixelSize(sx, sy) * 2 * r;
    m_value = m_valueType == 1 ? d * d * kAntPreciseCircleROIPi * 0.25 : d;
}

bool AntPreciseCircleROI::resizing() const {
    // Resizing holds if Shift was down when the drag began or is down now, so letting the key go
    // early does not turn a resize into a move.
    return movesTheCircle(handleKind(m_dragKind)) && (m_resizeMode || antPreciseCircleROIShiftHeld());
}

gfx::Rect AntPreciseCircleROI::rectInEffect() const {
    if (!movesTheCircle(handleKind(m_dragKind)))
        return m_rect;
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    const gfx::Point delta{current.x - start.x, current.y - start.y};
    // With Shift the distance from the drag start to the pointer becomes the radius; otherwise the
    // stored box is shifted. The stored box itself is not changed.
    return antPreciseCircleROIShiftHeld() ? squareAbout(start, delta) : offsetRect(m_rect, delta);
}

gfx::Rect AntPreciseCircleROI::getRect(const ImageInfo* image) {
    // Reading the box during a Shift drag also updates the nominal size, so the reported size
    // follows the pointer. That is why this method is not const while rectInEffect is.
    if (movesTheCircle(handleKind(m_dragKind)) && antPreciseCircleROIShiftHeld()) {
        const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
        setValueFromDrag({current.x - start.x, current.y - start.y}, image);
    }
    return rectInEffect();
}

// Persistence.

void AntPreciseCircleROI::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setRect(section, kAntPreciseCircleROIRectKey, m_rect);
    ini.setInt(section, kValueTypeKey, m_valueType);
    ini.setDouble(section, kValueKey, m_value);
}

bool AntPreciseCircleROI::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    m_rect = ini.getRect(section, kAntPreciseCircleROIRectKey, {0, 0, 0, 0});
    m_valueType = ini.getInt(section, kValueTypeKey, 0, 0, 0);
    m_value = ini.getDouble(section, kValueKey, 0, 0, 0);
    // A size below 0 or not a number would reach a square root and an integer conversion.
    if (!std::isfinite(m_value) || m_value < 0) {
        // The logger may be absent; the value is reset to 0 either way.
        if (LogWriter* log = IniFile::logger())
            log->write(LOG_WARNING,
                       "[" + section + "] VALUE " + ini.getString(section, kValueKey, "") + " read as 0",
                       "AntPreciseCircleROI");
        m_value = 0;
    }
    setMiddle(*this, m_rect);
    return true;
}

void AntPreciseCircleROI::writeGraphic(SFElementSet& set) const {
    addEllipseGraphic(set, m_rect);
}

// Creation and dragging.

void AntPreciseCircleROI::beginCreate(ImageInfo* image, gfx::Point point, int, int) {
    // The circle appears at once in its nominal size about the pointer, and dragCreate only
    // carries it along.
    m_rect = makeRect(point, image);
}

void AntPreciseCircleROI::dragCreate(ImageInfo* image, gfx::Point point, int) {
    m_rect = makeRect(point, image);
    clearResultText();
}

int AntPreciseCircleROI::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    setMiddle(*this, m_rect);
    return 2;
}

bool AntPreciseCircleROI::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The box is brought to the image's zoom before the base class starts the drag, since the drag
    // distances are added to it directly.
    m_rect = scaleRect(m_rect, getDisplayRate(image));
    m_resizeMode = false;
    if (!AntObject::beginDrag(image, point, handleCode))
        return false;
    if (movesTheCircle(handleKind(handleCode)) && antPreciseCircleROIShiftHeld()) {
        m_resizeMode = true;
        // Starting from the middle makes the distance to the pointer the new radius, wherever the
        // circle was grabbed.
        setDragStart(middleOf(m_rect));
    }
    return true;
}

void AntPreciseCircleROI::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    if (movesTheCircle(handleKind(m_dragKind))) {
        m_dragSegment.x2 = point.x;
        m_dragSegment.y2 = point.y;
        clearResultText();
    }
    setMiddle(*this, m_rect);
}

void AntPreciseCircleROI::nextPreset() {
    const int count = static_cast<int>(m_styleValues.size());
    // The index wraps round: with three presets, 2 is followed by 0. With no presets it becomes 0
    // and the size stays as it is.
    const int next = m_presetIndex + 1 < count ? m_presetIndex + 1 : 0;
    const int old = m_presetIndex;
    m_presetIndex = next;
    if (next < count) {
        const AntStyleValue& preset = m_styleValues[static_cast<std::size_t>(next)];
        m_valueType = preset.type;
        m_value = preset.value;
    }
    // The shared index follows only when this circle was at the preset last used, so clicking
    // through an older circle that stands at another preset does not change what new circles start
    // with.
    if (old == lastPresetIndex)
        lastPresetIndex = next;
    clearResultText();
}

bool AntPreciseCircleROI::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    // No travel means a click. The new preset's size is set before the box is rebuilt below, so
    // the circle shows it at once.
    if (current == start)
        nextPreset();
    if (movesTheCircle(handleKind(m_dragKind))) {
        const gfx::Point delta{current.x - start.x, current.y - start.y};
        if (resizing()) {
            m_rect = squareAbout(start, delta);
            // The size is taken from the same vector as the box, so the saved value matches the
            // circle drawn.
            setValueFromDrag(delta, image);
        } else {
            // After a move the box is rebuilt from the nominal size about its shifted middle,
            // which removes rounding left by earlier zoom scaling.
            m_rect = makeRect(middleOf(offsetRect(m_rect, delta)), image);
        }
    }
    setMiddle(*this, m_rect);
    // The mode is cleared only now because resizing() above still reads it.
    m_resizeMode = false;
    return AntObject::endDrag(image, point);
}

// Transforms.

bool AntPreciseCircleROI::transform(double angle, double dx, double dy) {
    // The box takes the shift that moveCenter returns, so box and centre stay together.
    m_rect = offsetRect(m_rect, moveCenter(toStoredVector(dx, dy)));
    setDegree(angle);
    return true;
}

void AntPreciseCircleROI::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    reflectBoxX(m_rect, w);
    // Mirroring reverses the sense of rotation: 30 degrees becomes 330.
    setDegree(360 - m_degree);
    setMiddle(*this, m_rect);
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntPreciseCircleROI::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const gfx::Rect box = getRect(image);
    const int rotation = image ? image->getRotation() : 0;
    // The point is turned back by the image's rotation about the centre, so it can be tested
    // against the upright box.
    const gfx::Point p = ::rotatePoint(point, getCenterInt(), -rotation);
    // Corners are tested before the inside, so a point that is near a corner and also within the
    // circle gets the corner's code.
    if (const int corner = hitTestCorners(box, p))
        return corner;
    if (ptInEllipse(p, box))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntPreciseCircleROI::isInside(const gfx::Rect& area) const {
    // The display rotation is the image's; without an image the corners stand as they are.
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (const gfx::Point& corner : rectCorners(rectInEffect(), false))
        if (!isInsidePolygon(corner, polygon))
            return false;
    return true;
}

bool AntPreciseCircleROI::snapPoint(gfx::Point& point) const {
    return snapToMiddle(rectInEffect(), point);
}

// Measurement and drawing.

void AntPreciseCircleROI::clearResultText() {
    AntObject::clearResultText();
    annot::invalidateResult(m_result);
}

MeasureResult* AntPreciseCircleROI::getMeasureResult(ImageInfo* image, int mode) {
    if (!m_result)
        m_result = std::make_unique<MeasurePreciseCircleROI>();
    if (!m_result->isValid() && image)
        m_result->measureEllipse(*image, getRect(image), m_rate, mode != 0, 0, {0, 0});
    // The nominal size is set on every call, after the measurement, because getRect may just have
    // changed it during a Shift drag.
    m_result->setNominalSize(nominalArea(), nominalDiameter());
    return m_result.get();
}

void AntPreciseCircleROI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                               MeasureLabelFormatter* formatter, int, bool handles, int resultMode, int) {
    if (formatter)
        ++formatter->labelNumber;
    int angle = 0;
    gfx::Point centre;
    // The box is fetched before the text is drawn, so in a Shift drag the nominal size is already
    // up to date when the result is shown.
    const gfx::Rect box = getRect(image);
    const gfx::Rect view = rectToViewRotated(box, image, angle, centre);
    drawEllipse(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, false,
                getContrastColor(), 0, angle, centre);
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    if (formatter &&
        formatter->getDisplayMode(modality, getTypeName()) == kAntPreciseCircleROINumberDisplayMode)
        drawNumberInRect(dc, image, view, formatter->labelNumber);
    else
        drawResultForRect(dc, image, resultMode, formatter, box, handles, true, kPreciseText);
}
