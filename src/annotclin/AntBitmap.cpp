#include "annotclin/AntBitmap.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annotclin/AspectBox.h"
#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "platform/gfx/Dc.h"
#include "platform/os/Files.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kRectKey = "RECT";
constexpr const char* kPathKey = "PATH";

gfx::Rect shifted(const gfx::Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

/// Warns once per path in the process: a file set drawn again and again logs it once.
void warnForeignPathOnce(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> warned;
    {
        std::lock_guard guard(lock);
        if (!warned.insert(path).second) {
            return;
        }
    }
    if (LogWriter* log = IniFile::logger()) {
        log->write(LOG_WARNING, "bitmap PATH " + path + " names another system's file: not read",
                   "AntBitmap");
    }
}

} // namespace

AntBitmap::AntBitmap(std::string path, int initialSize)
    : m_path(std::move(path)), m_initialSize(initialSize) {}
AntBitmap::~AntBitmap() = default;

std::unique_ptr<AntObject> AntBitmap::clone() const {
    auto copied = std::make_unique<AntBitmap>(m_path, m_initialSize);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntBitmap::copy(const AntBitmap& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_rect = source.m_rect;
    m_path = source.m_path;
    m_initialSize = source.m_initialSize;
    dropPicture();
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        m_rect = shifted(m_rect, d.x, d.y);
    }
}

bool AntBitmap::isForeignPath(const std::string& path) {
    const bool drive =
        path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    const bool share = path.size() >= 2 && platform::isSeparator(path[0]) && platform::isSeparator(path[1]);
    return drive || share;
}

void AntBitmap::setPath(const std::string& path) {
    m_path = path;
    dropPicture();
}

void AntBitmap::dropPicture() {
    m_picture.reset();
    m_failedFile.reset();
    m_failedMissing = false;
}

bool AntBitmap::ensurePicture() {
    if (m_picture) {
        return true;
    }
    if (m_path.empty()) {
        return false;
    }
    if (isForeignPath(m_path)) {
        warnForeignPathOnce(m_path);
        return false;
    }
    // A file that failed is read again only once it has changed (or appeared).
    platform::FileStamp now;
    const bool present = platform::fileStamp(m_path, now);
    if ((!present && m_failedMissing) || (present && m_failedFile && *m_failedFile == now)) {
        return false;
    }
    auto picture = std::make_unique<CBitmapEx>();
    if (!picture->loadImageFile(m_path, 1, 0, 0, kMaxPictureBytes)) {
        m_failedMissing = !present;
        m_failedFile = present ? std::optional(now) : std::nullopt;
        return false;
    }
    m_failedFile.reset();
    m_failedMissing = false;
    m_picture = std::move(picture);
    return true;
}

gfx::Rect AntBitmap::getRect() const {
    const int kind = handleKind(m_dragKind);
    const gfx::Point c = m_dragSegment.secondEnd();
    if (kind == handle::kBody) {
        return shifted(m_rect, c.x - m_dragSegment.x1, c.y - m_dragSegment.y1);
    }
    if (kind == kAspectCorner && m_picture && m_picture->width() > 0 && m_picture->frameHeight() > 0) {
        return annotclin::resizeKeepingAspect(m_rect, c, m_picture->width(), m_picture->frameHeight());
    }
    return m_rect;
}

void AntBitmap::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setRect(section, kRectKey, m_rect);
    ini.setValue(section, kPathKey, m_path);
}

bool AntBitmap::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    m_rect = ini.getRect(section, kRectKey, {0, 0, 0, 0});
    setPath(ini.getString(section, kPathKey, ""));
    return true;
}

void AntBitmap::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlRect("rect", m_rect);
    stream.writeXmlString("path", m_path);
}

void AntBitmap::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    if (m_path.empty() || !ensurePicture()) {
        return;
    }
    const int w = m_picture->width(), h = m_picture->frameHeight();
    m_rect = {point.x - w / 2, point.y - h / 2, point.x - w / 2 + w, point.y + h - h / 2};
}

void AntBitmap::dragCreate(ImageInfo*, gfx::Point point, int) {
    if (!m_picture) {
        return;
    }
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    m_rect.left = point.x - w / 2;
    m_rect.right = m_rect.left + w;
    m_rect.top = point.y - h / 2;
    m_rect.bottom = point.y + h - h / 2;
    clearResultText();
}

int AntBitmap::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (!m_picture) {
        return 0;
    }
    dragCreate(image, point, step);
    m_rect = m_rect.normalized();
    return 2;
}

bool AntBitmap::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    m_rect = scaleRect(m_rect, getDisplayRate(image));
    return AntObject::beginDrag(image, point, handleCode);
}

bool AntBitmap::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    m_rect = getRect();
    return AntObject::endDrag(image, point);
}

void AntBitmap::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    const int left = w - m_rect.right, right = w - m_rect.left;
    m_rect.left = left;
    m_rect.right = right;
    AntObject::mirror(width);
}

int AntBitmap::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const gfx::Rect r = toZoomBox(image, getRect());
    if (annotclin::isNearCorner(r, point, kHitTolerance)) {
        return kAspectCorner;
    }
    if (r.contains(point)) {
        return handle::kBody;
    }
    return AntObject::hitTest(image, point, extra, step);
}

bool AntBitmap::isInsideRect(ImageInfo* image, const gfx::Rect& box) const {
    const gfx::Rect r = toZoomBox(image, getRect());
    return box.contains({r.left, r.top}) && box.contains({r.right, r.bottom});
}

void AntBitmap::draw(bool, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles, int,
                     int) {
    if (!dc || m_path.empty() || !ensurePicture()) {
        return;
    }
    const gfx::Rect r = toZoomBox(image, getRect());
    const int oldMode = dc->setStretchBltMode(gfx::HALFTONE);
    m_picture->drawStretch(dc, r.left, r.top, geometry::clampToInt(std::int64_t{r.right} - r.left),
                           geometry::clampToInt(std::int64_t{r.bottom} - r.top), 0);
    dc->setStretchBltMode(oldMode);
    if (handles) {
        drawBoxHandles(dc, r, 0, {});
    }
}

void AntBitmap::writeGraphic(SFElementSet&) const {}
