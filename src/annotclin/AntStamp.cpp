#include "annotclin/AntStamp.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "annot/HandleCode.h"
#include "annotclin/AspectBox.h"
#include "core/files/LogWriter.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kRectKey = "RECT";
constexpr const char* kWidthKey = "CX";
constexpr const char* kHeightKey = "CY";
constexpr const char* kBitsKey = "STAMP";

gfx::Rect shifted(const gfx::Rect& r, int dx, int dy) {
    return {geometry::clampToInt(std::int64_t{r.left} + dx), geometry::clampToInt(std::int64_t{r.top} + dy),
            geometry::clampToInt(std::int64_t{r.right} + dx),
            geometry::clampToInt(std::int64_t{r.bottom} + dy)};
}

} // namespace

AntStamp::AntStamp() = default;
AntStamp::~AntStamp() = default;

std::unique_ptr<AntObject> AntStamp::clone() const {
    auto copied = std::make_unique<AntStamp>();
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntStamp::copy(const AntStamp& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_rect = source.m_rect;
    m_item = source.m_item ? source.m_item->clone() : nullptr;
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        m_rect = shifted(m_rect, d.x, d.y);
    }
    centreOnRect(m_rect);
}

void AntStamp::setRect(const gfx::Rect& rect) {
    m_rect = rect;
    centreOnRect(m_rect);
}

void AntStamp::centreOnRect(const gfx::Rect& rect) {
    setCenter(gfx::Point{static_cast<int>((std::int64_t{rect.left} + rect.right) / 2),
                         static_cast<int>((std::int64_t{rect.top} + rect.bottom) / 2)});
}

gfx::Rect AntStamp::getRect() const {
    gfx::Rect r = m_rect;
    const int kind = handleKind(m_dragKind);
    const gfx::Point c = m_dragSegment.secondEnd();
    if (kind == handle::kBody) {
        r = shifted(r, c.x - m_dragSegment.x1, c.y - m_dragSegment.y1);
    } else if (kind == kAspectCorner && m_item && m_item->width() > 0 && m_item->height() > 0) {
        r = annotclin::resizeKeepingAspect(r, c, m_item->width(), m_item->height());
    }
    return r.normalized();
}

bool AntStamp::transform(double angle, double dx, double dy) {
    const gfx::Point d = toStoredPoint(dx, dy);
    m_rect = shifted(m_rect, d.x, d.y);
    setCenter((double(m_rect.left) + m_rect.right) * 0.5, (double(m_rect.top) + m_rect.bottom) * 0.5);
    setDegree(angle);
    return true;
}

void AntStamp::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setRect(section, kRectKey, m_rect);
    // A stamp without a picture keeps its place only: a size and bits need one.
    if (m_item && !m_item->bits().empty()) {
        ini.setInt(section, kWidthKey, m_item->width());
        ini.setInt(section, kHeightKey, m_item->height());
        ini.setValue(section, kBitsKey, m_item->toHexText());
    }
}

bool AntStamp::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    setRect(ini.getRect(section, kRectKey, {0, 0, 0, 0}));
    const int width = ini.getInt(section, kWidthKey, 0);
    const int height = ini.getInt(section, kHeightKey, 0);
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
    AntObject::writeXml(stream);
    stream.writeXmlRect("rect", m_rect);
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
    AntObject::beginCreate(image, point, extra, step);
    const int w = m_item->width(), h = m_item->height();
    const int left = point.x - w / 2, top = point.y - h / 2;
    m_rect = {left, top, left + w, top + h};
}

void AntStamp::dragCreate(ImageInfo*, gfx::Point point, int) {
    if (!m_item) {
        return;
    }
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    m_rect.left = point.x - w / 2;
    m_rect.right = point.x + w - w / 2;
    m_rect.top = point.y - h / 2;
    m_rect.bottom = m_rect.top + h;
    setCenter(gfx::Point{(w % 2 + 2 * point.x) / 2, (m_rect.top + m_rect.bottom) / 2});
    clearResultText();
}

int AntStamp::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (!m_item) {
        return 0;
    }
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    return 2;
}

bool AntStamp::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    m_rect = scaleRect(m_rect, getDisplayRate(image));
    return AntObject::beginDrag(image, point, handleCode);
}

void AntStamp::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    if (handleKind(m_dragKind) == handle::kBody) {
        centreOnRect(getRect());
    }
}

bool AntStamp::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    m_rect = getRect();
    centreOnRect(m_rect);
    return AntObject::endDrag(image, point);
}

void AntStamp::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    const int left = geometry::clampToInt(std::int64_t{w} - m_rect.right),
              right = geometry::clampToInt(std::int64_t{w} - m_rect.left);
    m_rect.left = left;
    m_rect.right = right;
    setDegree(360 - getDegree());
    centreOnRect(m_rect);
    AntObject::mirror(width);
}

int AntStamp::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const gfx::Rect r = getRect();
    const gfx::Point q = rotatePoint(point, true);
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
    return isInsidePolygon({r.left, r.top}, polygon) && isInsidePolygon({r.right, r.bottom}, polygon);
}

void AntStamp::draw(bool, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles, int,
                    int) {
    if (!dc || !m_item) {
        return;
    }
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = rectToViewRotated(getRect(), image, angle, centre);
    m_item->draw(dc, view, angle, centre, m_color, handles);
}

void AntStamp::writeGraphic(SFElementSet&) const {}
