/*
 * Keeps a stamp's rectangle, centre and picture in step while it is created, dragged, turned,
 * mirrored, stored and drawn. The stored rectangle is m_rect; getRect adds the drag in progress,
 * and hit testing, drawing and endDrag all read that result. Code that changes m_rect has to set
 * the centre again afterwards. The picture must be there before creation begins, because
 * beginCreate takes the box's size from it.
 */
#include "annotclin/AntStamp.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "annot/HandleCode.h"
#include "annotclin/AspectBox.h"
#include "core/files/LogWriter.h"
#include "core/geometry/Geometry.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kWidthKey = "CX";
constexpr const char* kHeightKey = "CY";
constexpr const char* kBitsKey = "STAMP";

} // namespace

AntStamp::AntStamp() = default;
AntStamp::~AntStamp() = default;

// The picture is cloned, so the two stamps never share one, and factor is not applied to it. The
// centre comes last because it is read from the rectangle that copyBox leaves.
void AntStamp::copy(const AntStamp& source, double factor, double dx, double dy) {
    copyBox(source, factor, dx, dy);
    m_item = source.m_item ? source.m_item->clone() : nullptr;
    centreOnRect(m_rect);
}

void AntStamp::setRect(const gfx::Rect& rect) {
    m_rect = rect;
    centreOnRect(m_rect);
}

void AntStamp::centreOnRect(const gfx::Rect& rect) {
    // The sum is taken in 64 bits because two large int coordinates could overflow. Halves are cut
    // towards zero: 10 and 15 give 12.
    setCenter(gfx::Point{static_cast<int>((std::int64_t{rect.left} + rect.right) / 2),
                         static_cast<int>((std::int64_t{rect.top} + rect.bottom) / 2)});
}

gfx::Size AntStamp::pictureSize() const {
    return m_item ? gfx::Size{m_item->width(), m_item->height()} : gfx::Size{};
}

gfx::Rect AntStamp::getRect() const {
    return rectInEffect().normalized();
}

bool AntStamp::transform(double angle, double dx, double dy) {
    const gfx::Point d = toStoredPoint(dx, dy);
    m_rect = shifted(m_rect, d.x, d.y);
    // Halves are kept here, unlike in centreOnRect: 10 and 15 give 12.5.
    setCenter((double(m_rect.left) + m_rect.right) * 0.5, (double(m_rect.top) + m_rect.bottom) * 0.5);
    setDegree(angle);
    return true;
}

void AntStamp::saveIni(IniFile& ini, const std::string& section) const {
    AntPictureBox::saveIni(ini, section);
    // A stamp without a picture keeps its place only: a size and bits need one.
    if (m_item && !m_item->bits().empty()) {
        ini.setInt(section, kWidthKey, m_item->width());
        ini.setInt(section, kHeightKey, m_item->height());
        ini.setValue(section, kBitsKey, m_item->toHexText());
    }
}

bool AntStamp::loadIni(IniFile& ini, const std::string& section) {
    if (!AntPictureBox::loadIni(ini, section)) {
        return false;
    }
    // Set before the size checks, so a section without a picture still leaves the stamp centred
    // although the call returns false.
    centreOnRect(m_rect);
    const int width = ini.getInt(section, kWidthKey, 0);
    const int height = ini.getInt(section, kHeightKey, 0);
    // A missing key reads as 0 and ends here with the earlier picture kept; a size refused by
    // setSize drops it.
    if (width <= 0 || height <= 0) {
        return false;
    }
    auto item = std::make_unique<StampItem>();
    if (!item->setSize(width, height)) {
        if (LogWriter* log = IniFile::logger()) {
            log->write(LOG_WARNING,
                       "[" + section + "] a stamp of " + std::to_string(width) + " x " +
                           std::to_string(height) + " is refused",
                       "AntStamp");
        }
        m_item.reset();
        return false;
    }
    m_item = std::move(item);
    return m_item->fromHexText(ini.getString(section, kBitsKey, ""));
}

void AntStamp::writeXml(ZubStream& stream) const {
    AntPictureBox::writeXml(stream);
    if (m_item) {
        stream.writeXmlInt("cx", m_item->width());
        stream.writeXmlInt("cy", m_item->height());
        stream.writeXmlString("stamp", m_item->toHexText());
    }
}

void AntStamp::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (!m_item) {
        return;
    }
    // Runs only with a picture, so that a stamp without one never enters creation.
    AntObject::beginCreate(image, point, extra, step);
    placeBox(point, m_item->width(), m_item->height());
}

void AntStamp::dragCreate(ImageInfo*, gfx::Point point, int) {
    if (!m_item) {
        return;
    }
    const int w = m_rect.right - m_rect.left;
    centreBoxOn(point);
    // The bracket is left + right of a box of width w whose left edge is x - w / 2. Width 5 at x
    // 10 spans 8 to 13, and 21 / 2 gives 10.
    setCenter(gfx::Point{(w % 2 + 2 * point.x) / 2, (m_rect.top + m_rect.bottom) / 2});
    clearResultText();
}

void AntStamp::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // A whole-object drag carries the centre along. A corner drag resizes about the centre, which
    // therefore stays.
    if (handleKind(m_dragKind) == handle::kBody) {
        centreOnRect(getRect());
    }
}

bool AntStamp::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // getRect must be read while the drag is still in force, so the base ends the drag only after
    // the result is stored.
    m_rect = getRect();
    centreOnRect(m_rect);
    return AntObject::endDrag(image, point);
}

void AntStamp::mirror(int width) {
    mirrorBox(width);
    // Mirroring reverses the sense of the turn: 30 degrees become 330.
    setDegree(360 - getDegree());
    centreOnRect(m_rect);
    AntObject::mirror(width);
}

int AntStamp::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const gfx::Rect r = getRect();
    const gfx::Point q = rotatePoint(point, true);
    // Corners go first: a point just inside a corner also lies in the rectangle and would
    // otherwise move the stamp instead of resizing it.
    if (annotclin::isNearCorner(r, q, kHitTolerance)) {
        return kAspectCorner;
    }
    if (r.contains(q)) {
        return handle::kBody;
    }
    return AntObject::hitTest(image, point, extra, step);
}

bool AntStamp::isInside(const gfx::Rect& area) const {
    const gfx::Rect r = getRect();
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    // Two opposite corners are enough because the area is an upright rectangle; the stamp's own
    // turn is not counted.
    return isInsidePolygon({r.left, r.top}, polygon) && isInsidePolygon({r.right, r.bottom}, polygon);
}

void AntStamp::draw(bool, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles, int,
                    int) {
    if (!dc || !m_item) {
        return;
    }
    int angle = 0;
    gfx::Point centre;
    // Fills angle and centre as well, which the picture needs to turn itself about the right
    // point.
    const gfx::Rect view = rectToViewRotated(getRect(), image, angle, centre);
    m_item->draw(dc, view, angle, centre, m_color, handles);
}
