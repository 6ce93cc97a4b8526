/*
 * Keeps the rectangle a picture is drawn into and changes it by placing, dragging and mirroring.
 * During a drag m_rect stays as it was and rectInEffect works out the live rectangle from it and
 * the drag segment. The derived kind supplies the picture's presence and size, and its dragCreate
 * places the box.
 */
#include "annotclin/AntPictureBox.h"

#include <cstdint>

#include "annot/HandleCode.h"
#include "annotclin/AspectBox.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kRectKey = "RECT";

} // namespace

gfx::Rect AntPictureBox::shifted(const gfx::Rect& r, int dx, int dy) {
    // Boxes read from a file may sit at the ends of the coordinate range: held there.
    return {geometry::clampToInt(std::int64_t{r.left} + dx), geometry::clampToInt(std::int64_t{r.top} + dy),
            geometry::clampToInt(std::int64_t{r.right} + dx),
            geometry::clampToInt(std::int64_t{r.bottom} + dy)};
}

void AntPictureBox::copyBox(const AntPictureBox& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_rect = source.m_rect;
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        m_rect = shifted(m_rect, d.x, d.y);
    }
}

gfx::Rect AntPictureBox::rectInEffect() const {
    const int kind = handleKind(m_dragKind);
    const gfx::Point c = m_dragSegment.secondEnd();
    if (kind == handle::kBody) {
        // The shift is the current drag point minus the start: from (50, 50) to (60, 45) moves the
        // box by (10, -5).
        return shifted(m_rect, c.x - m_dragSegment.x1, c.y - m_dragSegment.y1);
    }
    const gfx::Size size = pictureSize();
    // Without a positive picture size there is no aspect ratio to keep, so a corner drag leaves
    // the box unchanged.
    if (kind == kAspectCorner && size.cx > 0 && size.cy > 0) {
        return annotclin::resizeKeepingAspect(m_rect, c, size.cx, size.cy);
    }
    return m_rect;
}

void AntPictureBox::placeBox(gfx::Point point, int width, int height) {
    // Right and bottom are built from left and top, so odd sizes survive the integer halving:
    // width 5 at x 10 gives 8 to 13.
    const int left = point.x - width / 2, top = point.y - height / 2;
    m_rect = {left, top, left + width, top + height};
}

void AntPictureBox::centreBoxOn(gfx::Point point) {
    placeBox(point, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
}

void AntPictureBox::mirrorBox(int width) {
    const int w = geometry::roundToInt(getScaleRate() * width);
    // The edges trade places to keep left below right: with w 100, 10 to 30 becomes 70 to 90. Both
    // are computed before either is stored.
    const int left = geometry::reflect(w, m_rect.right), right = geometry::reflect(w, m_rect.left);
    m_rect.left = left;
    m_rect.right = right;
}

void AntPictureBox::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setRect(section, kRectKey, m_rect);
}

bool AntPictureBox::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    // A missing RECT gives an empty rectangle and still counts as loaded.
    m_rect = ini.getRect(section, kRectKey, {0, 0, 0, 0});
    return true;
}

void AntPictureBox::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlRect("rect", m_rect);
}

int AntPictureBox::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (!hasPicture()) {
        return 0;
    }
    // The box follows the final point first and is normalised afterwards, so the finished box has
    // its edges in order.
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    return 2;
}

bool AntPictureBox::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    m_rect = scaleRect(m_rect, getDisplayRate(image));
    return AntObject::beginDrag(image, point, handleCode);
}

void AntPictureBox::writeGraphic(SFElementSet&) const {}
