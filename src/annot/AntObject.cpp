/*
 * Gives every annotation its base behaviour: style, the tie between stored coordinates and the
 * zoom they were taken at, and a neutral answer for operations a kind doesn't override.
 * Coordinates stay in stored units, and m_rate with m_jscale records the zoom and magnification
 * behind them; line width and font size have their own rates but share m_jscale. A change of
 * m_jscale therefore has to adjust all three rates together. Reading goes through the display
 * rate, while a zoom change or a drag rewrites the stored values so that this rate becomes 1.
 */
#include "annot/AntObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "annot/DrawPrimitives.h"
#include "core/geometry/GeometryMath.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureROI.h"
#include "measure/MeasureResult.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr gfx::ColorRef kDefaultColor = gfx::makeRgb(0, 220, 0);
/// "about 0" for rates and factors.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
/// The message holding the face name of the label font.
constexpr unsigned kLabelFontFaceMessage = msg::kCalibri;

// A magnification of 0, the value a new object starts with, counts as not recorded. The formulas
// that divide by m_jscale test this first and then leave the magnification out.
bool isNone(double jscale) {
    return jscale < geometry::kDoubleMin;
}

/// Rounds a size in device units (pixels or tenths of a point) into 1..max.
int clampDeviceSize(double value, int max = AntObject::kMaxDeviceSize) {
    // NaN needs its own test because it fails both comparisons and would reach the integer
    // conversion. An infinite quotient from a zero rate ends at max below, so only values from 1
    // to max are rounded.
    if (std::isnan(value) || value < 1) {
        return 1;
    }
    return value > max ? max : roundToInt(value);
}

/// Font sizes are tenths of a point: held only to the int range here, the pixel size made of
/// them to kMaxDeviceSize.
constexpr int kMaxTenths = std::numeric_limits<int>::max();

/// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string cutUtf8(const std::string& text, std::size_t max) {
    if (text.size() <= max) {
        return text;
    }
    // text[end] is the first byte to be dropped. While it is a UTF-8 continuation byte (binary
    // 10xxxxxx), the cut lies inside a character and moves back. With max 31 and a two-byte
    // character at bytes 30 and 31, the result keeps 30 bytes.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

double normalizeDegree(double degree) {
    if (!std::isfinite(degree)) {
        return 0;
    }
    // fmod first: a turn of 1e300 would keep an add-or-subtract loop busy for ever.
    double d = std::fmod(degree, 360.0);
    // fmod leaves a value between −360 and 360, so one correction is enough: 270 becomes −90 and
    // 540 becomes 180. The lower bound is included here so that −180 turns into 180 and each
    // direction has one value.
    if (d <= -180) {
        d += 360;
    } else if (d > 180) {
        d -= 360;
    }
    return d;
}

AntObject::AntObject() : m_color(kDefaultColor), m_qlvColor(kDefaultColor) {}

AntObject::~AntObject() = default;

// The centre is used as stored, without the display rate, so with an image it matches the view
// while that rate is 1, as it is after rebase.
void AntObject::getCenter(ImageInfo* image, double& angle, double& x, double& y) const {
    x = m_center.x;
    y = m_center.y;
    angle = m_degree;
    if (!image) {
        return;
    }
    double cx = 0, cy = 0, ox = 0, oy = 0;
    image->getZoomCenter(cx, cy, -1);
    image->getDrawOrigin(ox, oy, -1);
    ImageInfo::rotatePoint(x, y, cx - ox, cy - oy, image->getRotation() - m_degree);
    angle = normalizeDegree(image->getRotation() + m_degree);
}

void AntObject::getCenterPoint(ImageInfo* image, int& angle, gfx::Point& point) const {
    double a = 0, x = 0, y = 0;
    getCenter(image, a, x, y);
    angle = roundToInt(a);
    point = {roundToInt(x), roundToInt(y)};
}

// Stored coordinates are not touched by the factor: only the rates grow, so a factor of 2 makes
// the copy show at half the size. Drag state and the font cache are not copied.
void AntObject::copyFrom(const AntObject& other, double factor, double dx, double dy) {
    m_selected = other.m_selected;
    m_transient = other.m_transient;
    m_color = other.m_color;
    m_qlvColor = other.m_qlvColor;
    m_drawType = other.m_drawType;
    m_lineWidth = other.m_lineWidth;
    m_fontSize = other.m_fontSize;
    m_fill = other.m_fill;
    const double f = std::fabs(factor) >= kEpsilon ? factor : 1.0;
    m_wRate = other.m_wRate * f;
    m_fRate = other.m_fRate * f;
    m_rate = other.m_rate * f;
    m_jscale = other.m_jscale;
    m_styleValues = other.m_styleValues;
    m_caption = other.m_caption;
    m_resultText = other.m_resultText;
    m_resultLeave = other.m_resultLeave;
    m_resultOffset = other.m_resultOffset;
    m_resultRect = other.m_resultRect;
    m_loaded = other.m_loaded;
    m_userId = other.m_userId;
    // The mark travels with copies; the composite-creation byte does not.
    m_marked = other.m_marked & 0xFF;
    m_center = other.m_center;
    m_degree = other.m_degree;
    m_unitDistance = other.m_unitDistance;
    m_unitArea = other.m_unitArea;
    // Has to come after m_rate and m_jscale are set, because the shift is measured in the copy's
    // own units: at a scale rate of 2, a dx of 5 pixels adds 10.
    const double perPixel = getScaleRate();
    m_center.x += dx * perPixel;
    m_center.y += dy * perPixel;
}

// The rates are replaced without converting geometry already stored, so a figure that has points
// would change its displayed size. Call it before the geometry is taken, or with matching rates.
void AntObject::setStyle(const AntStyle& style) {
    m_color = style.color;
    m_drawType = style.drawType;
    m_lineWidth = style.lineWidth;
    m_fontSize = style.fontSize;
    m_fill = style.fill;
    m_rate = style.rate;
    m_wRate = style.rate;
    m_fRate = style.rate;
    m_jscale = style.jscale;
    m_styleValues = style.styleValues;
    m_qlvColor = style.qlvColor;
}

void AntObject::applyStyle(ImageInfo* image, const AntStyle& style) {
    AntStyle applied = style;
    applied.rate = image ? image->getZoom(false) : 1.0;
    applied.jscale = image ? image->getMagnificationFactor() : 1.0;
    setStyle(applied);
    m_loaded = 0;
}

bool AntObject::transform(double, double, double) {
    return false;
}

bool AntObject::setColor(gfx::ColorRef color) {
    const bool changed = m_color != color;
    m_color = color;
    return changed;
}

bool AntObject::setDrawType(int drawType) {
    const bool changed = m_drawType != drawType;
    m_drawType = drawType;
    return changed;
}

// Rebasing first keeps the coordinates and the font in step with the new m_jscale; only then is
// the line's own rate replaced by the current zoom. A width of 3 set at zoom 2 is thus 3 device
// pixels there and 6 at zoom 4. Without an image the old rate stays and the width is read against
// it. The answer is true even for an unchanged width.
bool AntObject::setLineWidth(int width, ImageInfo* image) {
    if (image) {
        rebaseToMagnification(image->getMagnificationFactor());
        m_wRate = image->getZoom(false);
    }
    m_lineWidth = width;
    return true;
}

// A negative size is fixed in device units and ignores zoom. A positive one grows with zoom and
// magnification since it was set: 3 stored at rate 2 and magnification 1 gives 12 at zoom 4 and
// magnification 2.
int AntObject::deviceSize(int stored, double storedRate, const ImageInfo* image, int max) const {
    if (stored < 0) {
        // Absolute in device units; widened first, as -INT_MIN has no int.
        return clampDeviceSize(-static_cast<double>(stored), max);
    }
    if (!image) {
        return clampDeviceSize(stored / storedRate, max);
    }
    const double zoom = image->getZoom(false);
    if (isNone(m_jscale)) {
        return clampDeviceSize(stored * zoom / storedRate, max);
    }
    return clampDeviceSize(stored * zoom * image->getMagnificationFactor() / (m_jscale * storedRate), max);
}

int AntObject::getLineWidth(ImageInfo* image) const {
    return deviceSize(m_lineWidth, m_wRate, image, kMaxDeviceSize);
}

// Works as setLineWidth does, with the font's rate. The cached font needs no reset, since getFont
// compares the resulting size.
bool AntObject::setFontSize(int size, ImageInfo* image) {
    if (image) {
        rebaseToMagnification(image->getMagnificationFactor());
        m_fRate = image->getZoom(false);
    }
    m_fontSize = size;
    return true;
}

void AntObject::setState(bool selected) {
    m_selected = selected;
}

bool AntObject::setNumber(int) {
    return false;
}

int AntObject::getNumber() const {
    return 0;
}

bool AntObject::isNumbered() const {
    return false;
}

bool AntObject::isArrow() const {
    return false;
}

bool AntObject::isStamp() const {
    return false;
}

bool AntObject::isTemplate() const {
    return false;
}

void AntObject::dragCreate(ImageInfo*, gfx::Point, int) {}

// 0 tells the caller to discard the object, so a kind created by pointer input has to override
// this.
int AntObject::endCreateStep(ImageInfo*, gfx::Point, int) {
    return 0;
}

bool AntObject::finishCreate(gfx::Point) {
    return true;
}

bool AntObject::isStepMode() const {
    return false;
}

// The text offset and m_resultLeave are kept, so a label the user moved stays where it was put.
// The call is virtual and also runs the clearing a measuring kind adds.
void AntObject::resetResult() {
    m_dragKind = 0;
    m_dragSegment = LineSegment();
    clearResultText();
}

// Only the sideways offset of the result text is turned round here; mirroring the figure itself is
// left to the kinds.
void AntObject::mirror(int) {
    m_resultOffset.x = geometry::negate(m_resultOffset.x);
}

void AntObject::onZoomChanged(ImageInfo* image) {
    if (image) {
        rebase(image);
    }
}

bool AntObject::isInside(const gfx::Rect&) const {
    return false;
}

bool AntObject::snapPoint(gfx::Point&) const {
    return false;
}

bool AntObject::intersects(const AntObject&) const {
    return false;
}

bool AntObject::recalculate(ImageInfo*) {
    return true;
}

void AntObject::clearResultText() {
    m_resultText.clear();
    m_resultRect = {};
}

MeasureResult* AntObject::getMeasureResult(ImageInfo*, int) {
    return nullptr;
}

// On ultrasound images the type name picks a special wording, but only if the result also has the
// matching class. Every other combination falls through to the general text at the end. extra is
// used by the two qlv types alone.
std::string AntObject::getMeasureText(ImageInfo* image, const MeasureLabelFormatter* formatter,
                                      double extra) {
    MeasureResult* result = getMeasureResult(image, 0);
    if (!result) {
        return {};
    }
    if (image && image->isUltrasound()) {
        const std::string type = getTypeName();
        if (const auto* distance = dynamic_cast<const MeasureDistance*>(result)) {
            if (type == "echo_distance") {
                return distance->getEchoDistanceText(formatter);
            }
            if (type == "time") {
                return distance->getTimeText(formatter);
            }
            if (type == "speed") {
                return distance->getSpeedText(formatter);
            }
            if (type == "accel") {
                return distance->getAccelText(formatter);
            }
            if (type == "e_a") {
                return distance->getEAText(formatter);
            }
        }
        if (auto* roi = dynamic_cast<MeasureROI*>(result)) {
            if (type == "qlv_ed" || type == "qlv_es") {
                return roi->getQlvText(formatter, type, extra);
            }
            if (type == "doppler") {
                return roi->getDopplerText(formatter);
            }
            if (type == "perimeterMeasure") {
                return roi->getPerimeterText(formatter);
            }
        }
    }
    return result->getResultText(formatter);
}

gfx::Point AntObject::getAnchorPoint() const {
    return {0, 0};
}

int AntObject::stepBackward() {
    return 0;
}

int AntObject::stepForward() {
    return 0;
}

void AntObject::detachFromImage(ImageInfo*) {}

void AntObject::setShutterMask(bool) {}

void AntObject::measure(ImageInfo* image) {
    getMeasureResult(image, 0);
}

// Decided by type name, so a new shutter kind must be added here or override this.
bool AntObject::isShutter() const {
    const std::string type = getTypeName();
    return type == "rect_shutter" || type == "circle_shutter" || type == "polygon_shutter";
}

// The factor is 1 directly after a rebase. With m_rate 2 and m_jscale 1, zoom 3 and magnification
// 2 give 3; with no recorded magnification, zoom 3 gives 1.5.
double AntObject::getDisplayRate(const ImageInfo* image) const {
    if (!image) {
        return 1.0;
    }
    const double zoom = image->getZoom(false);
    if (isNone(m_jscale)) {
        return zoom / m_rate;
    }
    return zoom * image->getMagnificationFactor() / (m_jscale * m_rate);
}

double AntObject::getScaleRate() const {
    return isNone(m_jscale) ? m_rate : m_rate * m_jscale;
}

// Truncates where the point conversions round, so 9.9 gives 9 and a length can be a pixel shorter
// than the distance between two converted points.
int AntObject::toDisplayLength(double length, const ImageInfo* image) const {
    return geometry::truncateToInt(length * getDisplayRate(image));
}

int AntObject::getFontSize(const ImageInfo* image) const {
    if (m_fontSize < 0 || image) {
        return deviceSize(m_fontSize, m_fRate, image, kMaxTenths);
    }
    // Without an image the size is also freed of the recorded magnification.
    const double size = m_fontSize / m_fRate;
    // A size of 120 at rate 2 and recorded magnification 1.5 gives 40.
    return clampDeviceSize(isNone(m_jscale) ? size : size / m_jscale, kMaxTenths);
}

// The pointer refers to the object's own member: it ends with the object, and a later call that
// needs another size changes the font behind it. Sizes are at least 1, so the initial −1 in
// m_fontTenths forces the first build.
const gfx::LOGFONT* AntObject::getFont(ImageInfo* image) {
    const int tenths = getFontSize(image);
    if (tenths == m_fontTenths) {
        return &m_font;
    }
    m_font = gfx::LOGFONT{};
    // Tenths of a point to pixels at the display's resolution, as point fonts are made.
    const long long dpi = platform::desktop::display().dpi();
    // An inch has 720 tenths of a point, and adding 360 rounds to the nearest pixel: 120 tenths at
    // 96 dpi give 16. The 64-bit product is needed because tenths may reach the int limit.
    const long long pixels = (static_cast<long long>(tenths) * dpi + 360) / 720;
    // A negative lfHeight asks for the character height instead of the cell height. The clamp
    // comes before the cast so that the value fits.
    m_font.lfHeight = -static_cast<std::int32_t>(std::clamp<long long>(pixels, 1, kMaxDeviceSize));
    m_font.lfWeight = gfx::FW_NORMAL;
    // One place is left free for the terminating zero, which memcpy doesn't write; it comes from
    // resetting m_font above.
    const std::string face = cutUtf8(util::getMessage(kLabelFontFaceMessage), gfx::LF_FACESIZE - 1);
    std::memcpy(m_font.lfFaceName, face.data(), face.size());
    m_fontTenths = tenths;
    return &m_font;
}

gfx::ColorRef AntObject::getContrastColor() const {
    return contrastColor(m_color);
}

void AntObject::setDegree(double degree) {
    m_degree = normalizeDegree(degree);
}

gfx::Point AntObject::getCenterInt() const {
    return {roundToInt(m_center.x), roundToInt(m_center.y)};
}

void AntObject::setCenter(gfx::Point point) {
    m_center = {static_cast<double>(point.x), static_cast<double>(point.y)};
}

void AntObject::setCenter(const DoublePoint& point) {
    m_center = point;
}

void AntObject::setCenter(double x, double y) {
    m_center = {x, y};
}

void AntObject::setDragStart(gfx::Point point) {
    m_dragSegment.x1 = point.x;
    m_dragSegment.y1 = point.y;
}

// Keeps m_rate × m_jscale, the stored units per image pixel, so stored points stay valid: rate 2
// at 1.5 becomes rate 1 at 3. A magnification of 0 leaves the rates alone and drops the recorded
// one, and dividing by it is avoided.
void AntObject::rebaseToMagnification(double m) {
    if (m_jscale == m) {
        return;
    }
    if (isNone(m_jscale)) {
        if (m != 0) {
            m_rate /= m;
            m_wRate /= m;
            m_fRate /= m;
        }
    } else if (m != 0) {
        const double f = m_jscale / m;
        m_rate *= f;
        m_wRate *= f;
        m_fRate *= f;
    }
    m_jscale = m;
}

// The order matters: the factor needs the old rates, the magnification step then carries the width
// and font rates over, and m_rate is replaced last. A centre at 100 with rate 1 becomes 200 at
// zoom 2. A kind must scale its own points by the display rate before this runs, as the rate is 1
// afterwards. The image must not be null.
void AntObject::rebase(ImageInfo* image) {
    double a = getDisplayRate(image);
    // A rate of about 0 would collapse the centre and offset to 0 for good, so they are left
    // unscaled instead.
    if (std::fabs(a) < kEpsilon) {
        a = 1;
    }
    m_resultOffset = {roundToInt(m_resultOffset.x * a), roundToInt(m_resultOffset.y * a)};
    m_center.x *= a;
    m_center.y *= a;
    rebaseToMagnification(image->getMagnificationFactor());
    m_rate = image->getZoom(false);
}

gfx::Point AntObject::toStoredPoint(double x, double y) const {
    const double s = getScaleRate();
    return {roundToInt(x * s), roundToInt(y * s)};
}

// Unrounded, unlike toStoredPoint, so that small movements are not lost.
DoublePoint AntObject::toStoredVector(double dx, double dy) const {
    const double s = getScaleRate();
    return {dx * s, dy * s};
}

// Uses m_rate alone, without the magnification. Each edge is rounded by itself, so the size can
// depend on the position: at rate 3, edges 0 and 4 give a width of 1, but 1 and 5 give 2.
// divideByRateScaled avoids this.
gfx::Rect AntObject::divideByRate(const gfx::Rect& box) const {
    return {roundToInt(box.left / m_rate), roundToInt(box.top / m_rate), roundToInt(box.right / m_rate),
            roundToInt(box.bottom / m_rate)};
}

gfx::Point AntObject::divideByRate(gfx::Point point) const {
    return {roundToInt(point.x / m_rate), roundToInt(point.y / m_rate)};
}

gfx::Rect AntObject::divideByRateScaled(const gfx::Rect& box) const {
    // Corner and extent are rounded separately, so the size is rounded once.
    LineSegment s(box);
    scaleBox(s, 1.0 / m_rate);
    return s.asRect();
}

gfx::Rect AntObject::divideByRateNormalized(const gfx::Rect& box) const {
    return divideByRate(box).normalized();
}

// The zoom that, at the image's present magnification, gives the same stored units per pixel: rate
// 2 recorded at 1.5 counts as 1 at magnification 3.
double AntObject::storedZoom(const ImageInfo& image) const {
    return isNone(m_jscale) ? m_rate : m_rate / (image.getMagnificationFactor() / m_jscale);
}

// Without an image the result is in image pixels, not at any zoom.
gfx::Point AntObject::toZoomPoint(ImageInfo* image, gfx::Point point) const {
    if (!image) {
        const double s = getScaleRate();
        return {roundToInt(point.x / s), roundToInt(point.y / s)};
    }
    return image->mapPointToZoom(storedZoom(*image), point);
}

gfx::Rect AntObject::toZoomRect(ImageInfo* image, const gfx::Rect& box) const {
    if (!image) {
        const double s = getScaleRate();
        return {roundToInt(box.left / s), roundToInt(box.top / s), roundToInt(box.right / s),
                roundToInt(box.bottom / s)};
    }
    return image->mapRectToZoom(storedZoom(*image), box);
}

// Mirroring can swap left and right, hence the normalising.
gfx::Rect AntObject::toZoomBox(ImageInfo* image, const gfx::Rect& box) const {
    return toZoomRect(image, box).normalized();
}

DoublePoint AntObject::toImagePoint(const ImageInfo* image, double x, double y) const {
    if (!image || image->getColumns() <= 0) {
        return {x, y};
    }
    // Rounding at display size first ties the result to a whole display pixel: 5 stored at rate 1
    // and zoom 1.25 shows at 6 and gives 4.8.
    const double a = getDisplayRate(image);
    const double zoom = image->getZoom(false);
    return {roundToInt(x * a) / zoom, roundToInt(y * a) / zoom};
}
