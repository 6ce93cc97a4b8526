/*
 * Keeps a sphere in two forms: a square box in stored units, m_rect, and a centre in patient
 * space, m_center3d. A drag is held in m_dragSegment and m_dragKind; squareRectInEffect works out
 * the box from them, and endDrag writes it into m_rect before calling the base class.
 * updatePosition carries the box's middle over to the 3-D centre, while draw takes the outline the
 * VoiManager finds on the image at hand and may store it as the box. The measurement is created on
 * first need and made again after clearResultText has invalidated it.
 */
#include "annot/AntSphericalVOI.h"

#include <algorithm>
#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/geometry/dPain.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/VoiManager.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kGuidKey = "GUID";
constexpr const char* kSizeKey = "SIZE";
/// The largest SIZE read, in stored units: far beyond any image at any zoom, and small enough
/// that the box's sides and their differences stay inside int.
constexpr double kMaxSize = 1 << 24;
constexpr const char* kColoringKey = "VOI_MTV_ThresholdColoring";
constexpr const char* kColorKey = "VOI_MTV_ThresholdColor";
// In this display mode draw writes the object's running number in place of the result text.
constexpr int kAntSphericalVOINumberDisplayMode = 4;
/// The result's own full text.
constexpr int kFullText = -1;

// Sums in double, so large coordinates cannot overflow and a half unit survives: sides at 3 and 8
// give 5.5.
void antSphericalVOISetMiddle(AntObject& object, const gfx::Rect& box) {
    object.setCenter((double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2);
}

} // namespace

AntSphericalVOI::AntSphericalVOI() = default;
AntSphericalVOI::~AntSphericalVOI() = default;

// The copy gets no result object here; getMeasureResult creates one later from the threshold
// copied below. The GUID is carried over, so source and copy share it.
std::unique_ptr<AntObject> AntSphericalVOI::clone() const {
    auto copied = std::make_unique<AntSphericalVOI>();
    copied->copy(*this, 0, 0, 0);
    copied->m_positionKnown = m_positionKnown;
    copied->m_center3d = m_center3d;
    copied->m_projectedRect = m_projectedRect;
    copied->m_thresholdColoring = m_thresholdColoring;
    copied->m_thresholdColor = m_thresholdColor;
    copied->m_guid = m_guid;
    // The result may hold a newer threshold than the annotation.
    copied->m_thresholdType = m_voiResult ? m_voiResult->getThresholdType() : m_thresholdType;
    copied->m_thresholdValue = m_voiResult ? m_voiResult->getThreshold() : m_thresholdValue;
    return copied;
}

// The annotation keeps the pair too, because the result may not exist yet; getMeasureResult hands
// it over on creation.
void AntSphericalVOI::setThreshold(int type, double value) {
    m_thresholdType = type;
    m_thresholdValue = value;
    if (m_voiResult)
        m_voiResult->setThreshold(type, value);
}

// Persistence.

void AntSphericalVOI::saveIni(IniFile& ini, const std::string& section) const {
    AntCircle::saveIni(ini, section);
    ini.setValue(section, kGuidKey, m_guid);
    ini.setDouble(section, "POS_X", m_center3d.x);
    ini.setDouble(section, "POS_Y", m_center3d.y);
    ini.setDouble(section, "POS_Z", m_center3d.z);
    // The width is signed: a box with right below left is written as a negative SIZE, which
    // loadIni accepts.
    ini.setDouble(section, kSizeKey, double(m_rect.right) - m_rect.left);
    ini.setBool(section, kColoringKey, m_thresholdColoring);
    ini.setColor(section, kColorKey, m_thresholdColor);
}

bool AntSphericalVOI::loadIni(IniFile& ini, const std::string& section) {
    if (!AntCircle::loadIni(ini, section))
        return false;
    m_guid = ini.getValue(section, kGuidKey, "");
    m_center3d = {ini.getDouble(section, "POS_X", 0), ini.getDouble(section, "POS_Y", 0),
                  ini.getDouble(section, "POS_Z", 0)};
    const double stored = ini.getDouble(section, kSizeKey, 0);
    // NaN is caught first because clamp would pass it on to the rounding. A missing SIZE gives an
    // empty box, and 1e12 is read as 16777216.
    const int size = std::isnan(stored) ? 0 : roundToInt(std::clamp(stored, -kMaxSize, kMaxSize));
    m_rect = {0, 0, size, size};
    m_thresholdColoring = ini.getBool(section, kColoringKey, false);
    m_thresholdColor = ini.getColor(section, kColorKey, 0);
    return true;
}

void AntSphericalVOI::writeXml(ZubStream& stream) const {
    AntCircle::writeXml(stream);
    stream.writeXmlDouble("pos_x", m_center3d.x);
    stream.writeXmlDouble("pos_y", m_center3d.y);
    stream.writeXmlDouble("pos_z", m_center3d.z);
    stream.writeXmlInt("size", m_rect.right - m_rect.left);
    stream.writeXmlBool(kColoringKey, m_thresholdColoring);
    stream.writeXmlColor(kColorKey, m_thresholdColor);
}

// The box in effect.

gfx::Rect AntSphericalVOI::squareRectInEffect() const {
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody)
        return offsetRect(m_rect, {current.x - start.x, current.y - start.y}).normalized();
    const gfx::Rect before = m_rect.normalized();
    const gfx::Rect box = moveCorner(before, kind, current);
    const std::int64_t w0 = std::int64_t{before.right} - before.left,
                       h0 = std::int64_t{before.bottom} - before.top;
    std::int64_t w = std::int64_t{box.right} - box.left, h = std::int64_t{box.bottom} - box.top;
    // One grown side is enough for the larger to win. From (0,0,100,100), the lower right corner
    // dragged to (140,110) gives side 140 and the box (-20,-20,120,120); dragged to (80,90)
    // neither side grew, so the side is 80 and the box (10,10,90,90).
    if (w0 < w || h0 < h) {
        if (w < h)
            w = h;
        else
            h = w;
    } else if (h < w) {
        w = h;
    } else {
        h = w;
    }
    // The middle is that of the box before the drag, which is why endDrag can leave the 3-D centre
    // alone after a resize. Right and bottom are counted from left and top, so an odd side keeps
    // its length: 101 around 50 runs from 0 to 101.
    const gfx::Point c = middleOf(before);
    const std::int64_t left = c.x - w / 2, top = c.y - h / 2;
    return {geometry::clampToInt(left), geometry::clampToInt(top), geometry::clampToInt(left + w),
            geometry::clampToInt(top + h)};
}

// Moves the centre as a side effect, so const callers such as isInside and snapPoint use
// squareRectInEffect directly.
gfx::Rect AntSphericalVOI::getSquareRect() {
    const gfx::Rect box = squareRectInEffect();
    if (handleKind(m_dragKind) == handle::kBody)
        antSphericalVOISetMiddle(*this, box);
    return box;
}

// An image without position or orientation lowers the flag, but m_center3d keeps its last value.
// With both present and move false nothing changes, so the flag is not raised either.
void AntSphericalVOI::updatePosition(ImageInfo* image, const gfx::Rect& rect, bool move) {
    if (!image || !image->hasImagePosition() || !image->hasOrientation()) {
        m_positionKnown = false;
        return;
    }
    if (!move)
        return;
    dPain plane;
    plane.set(image->getImagePosition(true), image->getRowDirection(), image->getColumnDirection());
    // Box units divided by the zoom are image pixels, and the spacing turns those into
    // millimetres. A box from 100 to 300 at zoom 2 with spacing 0.5 gives 200 * 0.5 / 2 = 50.
    const double x = (double(rect.left) + rect.right) / 2 * image->getPixelSpacingX(true) / m_rate;
    const double y = (double(rect.top) + rect.bottom) / 2 * image->getPixelSpacingY(true) / m_rate;
    m_center3d = plane.pointAt(x, y);
    m_projectedRect = rect;
    m_positionKnown = true;
}

// Creation and dragging.

bool AntSphericalVOI::hasArea() const {
    const gfx::Rect box = m_rect.normalized();
    return box.right != box.left && box.bottom != box.top;
}

int AntSphericalVOI::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    const int result = AntCircle::endCreateStep(image, point, step);
    if (result == 2)
        updatePosition(image, m_rect, true);
    return result;
}

bool AntSphericalVOI::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    if (!beginBoxDrag(image, point, handleCode, m_rect, false))
        return false;
    setCenter((double(m_dragSegment.x1) + m_dragSegment.x2) / 2,
              (double(m_dragSegment.y1) + m_dragSegment.y2) / 2);
    return true;
}

// The pointer is stored first because getSquareRect derives the box from m_dragSegment. The centre
// taken from the drag segment is provisional: the last line replaces it with the box's middle.
void AntSphericalVOI::drag(ImageInfo* image, gfx::Point point) {
    m_dragSegment.x2 = point.x;
    m_dragSegment.y2 = point.y;
    setCenter((double(m_dragSegment.x1) + point.x) / 2, (double(m_dragSegment.y1) + point.y) / 2);
    const int kind = handleKind(m_dragKind);
    // A move takes the sphere away from the place the manager knows, so it is detached as well; a
    // resize stays attached and just loses its result.
    if (kind == handle::kBody) {
        detachFromImage(image);
        clearResultText();
    } else if (isCornerHandle(kind)) {
        clearResultText();
    }
    antSphericalVOISetMiddle(*this, getSquareRect());
}

// Runs one last drag step so that the box reflects the release point. The box is stored before the
// base class call because it depends on m_dragKind.
bool AntSphericalVOI::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    m_rect = getSquareRect();
    // Reads the stored box: getSquareRect would now add the drag offset a second time, turning a
    // move of 10 into 20.
    antSphericalVOISetMiddle(*this, m_rect);
    // A resize keeps the 3-D centre; a move finds it anew.
    if (!isCornerHandle(handleKind(m_dragKind)))
        updatePosition(image, m_rect, true);
    return AntObject::endDrag(image, point);
}

void AntSphericalVOI::mirror(int width) {
    AntCircle::mirror(width);
    // With the flag down, draw shows the plain circle until updatePosition sets a centre from the
    // mirrored box.
    m_positionKnown = false;
}

// Tests.

int AntSphericalVOI::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const gfx::Rect box = getSquareRect();
    if (const int corner = hitTestCorners(box, point))
        return corner;
    // The copy keeps the original point for the base test below. A filled circle is hit anywhere
    // inside, an open one within kHitTolerance of its line.
    gfx::Point probe = point;
    if (m_filled ? ptInEllipse(point, box) : snapToEllipse(probe, box, kHitTolerance))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntSphericalVOI::isInside(const gfx::Rect& area) const {
    // The corners of the box decide, not the circle, so a circle that fits is still refused when a
    // corner of its box sticks out.
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (const gfx::Point& corner : rectCorners(squareRectInEffect(), false))
        if (!isInsidePolygon(corner, polygon))
            return false;
    return true;
}

bool AntSphericalVOI::snapPoint(gfx::Point& point) const {
    return snapToMiddle(squareRectInEffect(), point);
}

// Measurement.

void AntSphericalVOI::clearResultText() {
    AntObject::clearResultText();
    // Dropping the text alone would not do: getMeasureResult reuses a valid result, so it must be
    // invalidated to be measured again.
    if (m_voiResult)
        m_voiResult->invalidate();
}

// Clears the text directly and not through clearResultText, which would invalidate the very result
// that has just changed.
void AntSphericalVOI::onVOIChanged() {
    m_resultText.clear();
    m_resultRect = {};
}

// The annotation owns the result, so the returned pointer must not outlive it. Without an image an
// invalid result is returned as it is.
MeasureResult* AntSphericalVOI::getMeasureResult(ImageInfo* image, int mode) {
    if (!m_voiResult) {
        m_voiResult = std::make_unique<MeasureVOI>(this);
        m_voiResult->setListener(this);
        m_voiResult->setThreshold(m_thresholdType, m_thresholdValue);
    }
    if (!m_voiResult->isValid() && image)
        m_voiResult->measure(*image, squareRectInEffect(), m_rate, mode != 0);
    VoiManager* manager = image ? image->getVoiManager() : nullptr;
    // Other modes measure without registering the sphere with the manager.
    if (mode == 0 && manager) {
        m_voiResult->setCalibrated(*image);
        manager->registerResult(this, *m_voiResult);
    }
    return m_voiResult.get();
}

std::string AntSphericalVOI::getMeasureText(ImageInfo* image, const MeasureLabelFormatter* formatter,
                                            double) {
    // During a drag mode 1 keeps the moving sphere unregistered; once m_dragKind is 0 again, the
    // next text registers it.
    const MeasureResult* result = getMeasureResult(image, m_dragKind != 0 ? 1 : 0);
    return result ? result->getResultText(formatter) : std::string();
}

bool AntSphericalVOI::recalculate(ImageInfo* image) {
    // Comes first so that the manager and the measurement work from the box's present place.
    updatePosition(image, m_rect, true);
    if (VoiManager* manager = image ? image->getVoiManager() : nullptr) {
        gfx::Rect outline{}, sectionRect{};
        bool section = false;
        manager->getSection(this, *image, outline, sectionRect, section, squareRectInEffect(), m_rate);
    }
    getMeasureResult(image, 0);
    return true;
}

void AntSphericalVOI::detachFromImage(ImageInfo* image) {
    if (VoiManager* manager = image ? image->getVoiManager() : nullptr)
        manager->detach(this);
}

// Drawing.

void AntSphericalVOI::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                           int, bool handles, int resultMode, int) {
    // Counted before the early returns, so the numbers of later objects do not depend on whether
    // this one is shown.
    if (formatter)
        ++formatter->labelNumber;
    int angle = 0;
    gfx::Point centre;
    VoiManager* manager = image ? image->getVoiManager() : nullptr;
    gfx::Rect inEffect = getSquareRect();
    // Without a manager or a known position there is no section to ask for: the circle is drawn
    // with neither result text nor number.
    if (!manager || !m_positionKnown) {
        drawOutline(antiAlias, dc, image, viewBox(image, inEffect, angle, centre), handles, angle, centre);
        return;
    }
    gfx::Rect outline{}, sectionRect{};
    bool section = false;
    manager->getSection(this, *image, outline, sectionRect, section, inEffect, m_rate);
    // Drawing can change the stored box: the outline found for this image replaces it, so later
    // hit tests act on what is shown.
    if (section && resultMode == 0 && !outline.isEmpty()) {
        m_rect = outline;
        inEffect = outline;
    }
    if (!section) {
        const gfx::Rect box = resultMode != 0 ? inEffect : outline;
        drawOutline(antiAlias, dc, image, viewBox(image, box, angle, centre), handles, angle, centre);
    } else if (resultMode != 0) {
        drawOutline(antiAlias, dc, image, viewBox(image, inEffect, angle, centre), handles, angle, centre);
    } else {
        if (outline.isEmpty())
            return;
        // The outline is dotted and carries the handles; the section is drawn over it in the
        // object's line width without any.
        drawEllipse(antiAlias, dc, viewBox(image, outline, angle, centre), handles, m_color, 1, plain, false,
                    getContrastColor(), gfx::PS_DOT, angle, centre);
        drawEllipse(antiAlias, dc, viewBox(image, sectionRect, angle, centre), false, m_color,
                    getLineWidth(image), shadow, false, getContrastColor(), 0, angle, centre);
    }
    // image cannot be null here, because the manager came from it.
    const std::string modality = image->getAttribute(ImageAttribute::Modality);
    if (formatter && formatter->getDisplayMode(modality, getTypeName()) == kAntSphericalVOINumberDisplayMode)
        drawNumberInRect(dc, image, viewBox(image, outline, angle, centre), formatter->labelNumber);
    else
        drawResultForRect(dc, image, resultMode, formatter, outline, handles, true, kFullText);
}
