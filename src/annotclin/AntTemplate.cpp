/*
 * Keeps the place and turn of a template figure through creation, dragging, storing, hit testing
 * and drawing. Stored are the centre, the base's degree and the figure's own whole-degree m_deg. A
 * drag in progress stays apart in m_dragKind and m_dragSegment; centreInEffect and getRotation add
 * it on reading, and endDrag folds it into the stored values. A figure has to be given by setItem
 * or loadIni before creation, since beginCreate does nothing without one.
 */
#include "annotclin/AntTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kAntTemplatePositionKey = "POS";
constexpr const char* kDegreeKey = "DEG";
constexpr const char* kSubLineKey = "SUB";
constexpr int kFullTurn = 360;
constexpr double kRadiansToDegrees = 180 / 3.141592653589793;

/// The direction of a vector in degrees, 0..360 clockwise on screen; none for a zero vector.
bool directionOf(double dx, double dy, double& degrees) {
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) {
        return false;
    }
    // acos covers only 0 to 180, so the sign of dy picks the half: (0, -5) gives 90 and then 270.
    // The clamp stops a rounding error beyond 1 from yielding NaN.
    degrees = std::acos(std::clamp(dx / length, -1.0, 1.0)) * kRadiansToDegrees;
    if (dy < 0) {
        degrees = kFullTurn - degrees;
    }
    return true;
}

int wrapDegrees(long long degrees) {
    // The % operator keeps the sign in C++, hence the second round: -30 becomes 330, and 750
    // becomes 30.
    return static_cast<int>(((degrees % kFullTurn) + kFullTurn) % kFullTurn);
}

} // namespace

AntTemplate::AntTemplate() = default;
AntTemplate::~AntTemplate() = default;

void AntTemplate::copy(const AntTemplate& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_deg = source.m_deg;
    m_sub = source.m_sub;
    // Clones the figure unscaled and takes the label from it, replacing whatever label stood
    // before.
    setItem(source.m_item.get());
}

void AntTemplate::setItem(const TemplateItem* item) {
    m_item = item ? item->clone() : nullptr;
    m_resultText = m_item ? m_item->getLabel() : std::string();
}

gfx::Point AntTemplate::centreInEffect() const {
    gfx::Point c = getCenterInt();
    if (handleKind(m_dragKind) == handle::kBody) {
        // Example: centre (100, 80) and a drag from (10, 10) to (15, 7) give (105, 77). The stored
        // centre is not changed.
        c.x += m_dragSegment.x2 - m_dragSegment.x1;
        c.y += m_dragSegment.y2 - m_dragSegment.y1;
    }
    return c;
}

int AntTemplate::getRotation(int extra, ImageInfo* image) const {
    long long r = m_deg;
    // The image serves only as a switch here: a null one leaves the turning drag out, as mirror
    // and hitTest ask.
    if (image && handleKind(m_dragKind) == kRotateHandle) {
        const gfx::Point c = getCenterInt();
        double from = 0, to = 0;
        // A turn that starts or ends on the centre has no direction: it turns nothing.
        if (directionOf(double(m_dragSegment.x1) - c.x, double(m_dragSegment.y1) - c.y, from) &&
            directionOf(double(m_dragSegment.x2) - c.x, double(m_dragSegment.y2) - c.y, to)) {
            // The difference may be negative or cross zero: from 350 to 10 it is -340, which
            // wrapDegrees turns into 20 when m_deg and extra are 0.
            r += roundToInt(to - from);
        }
    }
    return wrapDegrees(r + extra);
}

bool AntTemplate::transform(double angle, double dx, double dy) {
    const gfx::Point c = getCenterInt();
    const gfx::Point d = toStoredPoint(dx, dy);
    // Added in 64 bits and clamped, so a far shift stops at the int limits instead of overflowing.
    // The angle goes to the base's degree; m_deg is untouched.
    setCenter(gfx::Point{geometry::clampToInt(std::int64_t{c.x} + d.x),
                         geometry::clampToInt(std::int64_t{c.y} + d.y)});
    setDegree(angle);
    return true;
}

void AntTemplate::saveIni(IniFile& ini, const std::string& section) const {
    if (!m_item) {
        return;
    }
    AntObject::saveIni(ini, section);
    ini.setInt(section, kDegreeKey, m_deg);
    ini.setBool(section, kSubLineKey, m_sub);
    m_item->saveIni(ini, section);
}

bool AntTemplate::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    const gfx::Point position = ini.getPoint(section, kAntTemplatePositionKey, {0, 0});
    // (0, 0) is also the default for a missing key, so it leaves the centre that the base has
    // loaded.
    if (position.x != 0 || position.y != 0) {
        setCenter(position);
    }
    m_deg = ini.getInt(section, kDegreeKey, 0);
    m_sub = ini.getBool(section, kSubLineKey, false);
    // Loaded into a fresh item so that a failure leaves the old figure and label; the centre,
    // m_deg and m_sub have been replaced by then.
    auto item = std::make_unique<TemplateItem>();
    if (!item->loadIni(ini, section)) {
        return false;
    }
    m_item = std::move(item);
    m_resultText = m_item->getLabel();
    return true;
}

void AntTemplate::writeXml(ZubStream& stream) const {
    if (!m_item) {
        return;
    }
    AntObject::writeXml(stream);
    stream.writeXmlInt("degree", m_deg);
    // Written only when set, so a reader has to take a missing element as false.
    if (m_sub) {
        stream.writeXmlBool("subline", true);
    }
}

void AntTemplate::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (!m_item) {
        return;
    }
    AntObject::beginCreate(image, point, extra, step);
    setCenter(point);
}

void AntTemplate::dragCreate(ImageInfo*, gfx::Point point, int) {
    if (m_item) {
        setCenter(point);
    }
}

int AntTemplate::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (!m_item) {
        return 0;
    }
    // The last point counts, so the figure lands where the step ends.
    dragCreate(image, point, step);
    return 2;
}

bool AntTemplate::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // Both values are read before the base ends the drag. In a turning drag centreInEffect is the
    // plain centre, so storing it first does not shift the pivot that getRotation uses.
    setCenter(centreInEffect());
    m_deg = getRotation(0, image);
    return AntObject::endDrag(image, point);
}

void AntTemplate::mirror(int width) {
    gfx::Point c = getCenterInt();
    // Reflects x in the scaled width: at rate 1 and width 1000, x 300 becomes 700.
    c.x = geometry::clampToInt(std::int64_t{roundToInt(getScaleRate() * width)} - c.x);
    // A turn of 30 becomes 330. Zero becomes 360, which getRotation wraps to 0 on reading.
    m_deg = kFullTurn - getRotation(0, nullptr);
    setDegree(kFullTurn - getDegree());
    setCenter(c);
    if (m_item) {
        m_item->mirror();
    }
    AntObject::mirror(width);
}

int AntTemplate::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (!m_item) {
        return AntObject::hitTest(image, point, extra, step);
    }
    const gfx::Point c = centreInEffect();
    const gfx::Point q = rotatePoint(point, true);
    // The centre is tried before corners and outline, so it can be gripped even where a small
    // figure's corners lie within the tolerance.
    if (isNearPoint(q, c, kHitTolerance)) {
        return platform::desktop::keyState().shiftHeld() ? kRotateHandle : handle::kBody;
    }
    int g = getRotation(extra, nullptr);
    if (image && image->isMirrored()) {
        // A mirrored image shows the turn the other way round, so the figure is tested at the
        // reversed angle, as draw shows it.
        g = kFullTurn - g;
    }
    if (m_item->hitCorner(q, image, c, g, kHitTolerance)) {
        return kRotateHandle;
    }
    if (m_item->hitShape(q, image, c, g, kHitTolerance)) {
        return handle::kBody;
    }
    return AntObject::hitTest(image, point, extra, step);
}

bool AntTemplate::isInside(const gfx::Rect& area) const {
    // The centre alone decides; the figure's outline may reach outside the area.
    return isInsidePolygon(centreInEffect(), rectCorners(area.normalized(), false));
}

void AntTemplate::draw(bool, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int drawValue,
                       bool handles, int resultMode, int) {
    if (!m_item) {
        return;
    }
    const gfx::Point c = centreInEffect();
    int viewAngle = 0;
    gfx::Point viewCentre;
    const gfx::Point view = pointToView(c, image, viewAngle, viewCentre);
    // drawValue is used as extra degrees, and passing the image lets a turning drag show at once.
    const int e = getRotation(drawValue, image);
    const double o = getDegree() + e;
    const bool mirrored = image && image->isMirrored();
    // The fraction is cut before the image's turn is added. With o 42.5 and an image turn of 90
    // the angle is 132, or 317 + 90 = 407 when mirrored; it is not wrapped here.
    const int angle = static_cast<int>(mirrored ? kFullTurn - o : o) + (image ? image->getRotation() : 0);
    m_item->draw(dc, view, image, angle, m_sub, handles, m_color, m_drawType, getContrastColor(), 1,
                 viewAngle, viewCentre);
    // Takes the stored centre c, not the view point used for the figure.
    drawResultForPoint(dc, image, resultMode, formatter, c, handles, true, annot::kPlainResult);
}

void AntTemplate::writeGraphic(SFElementSet&) const {}
