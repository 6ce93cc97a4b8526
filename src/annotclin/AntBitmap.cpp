/*
 * Shows a picture file inside a box that can be placed, dragged, mirrored and stored. Only the
 * path and the box are saved; ensurePicture loads the picture when creation or drawing first needs
 * it and keeps it until dropPicture. Changing the path or copying another object drops the loaded
 * picture together with the memory of a failed load. Dragging shows a provisional box through
 * getRect, which endDrag makes permanent.
 */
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

namespace {

constexpr const char* kPathKey = "PATH";

/// Warns once per path in the process: a file set drawn again and again logs it once.
void warnForeignPathOnce(const std::string& path) {
    // Shared by all objects in the process, hence the mutex around the set.
    static std::mutex lock;
    static std::set<std::string> warned;
    {
        std::lock_guard guard(lock);
        // The path is recorded before the logger is looked up, so it counts as warned even if
        // there is no logger at that moment. The lock is released before the log is written.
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
    // The clone gets the path and the box but no loaded picture; it reads the file itself when
    // first needed.
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntBitmap::copy(const AntBitmap& source, double factor, double dx, double dy) {
    copyBox(source, factor, dx, dy);
    m_path = source.m_path;
    m_initialSize = source.m_initialSize;
    dropPicture();
}

bool AntBitmap::isForeignPath(const std::string& path) {
    // "C:/a.bmp" counts as foreign, and so does a path starting with two separators; "/data/a.bmp"
    // does not. The cast matters because isalpha is undefined for negative char values.
    const bool drive =
        path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    const bool share = path.size() >= 2 && platform::isSeparator(path[0]) && platform::isSeparator(path[1]);
    return drive || share;
}

void AntBitmap::setPath(const std::string& path) {
    m_path = path;
    // Also clears the failure memory, so a new path is tried even if the old one could not be
    // read.
    dropPicture();
}

void AntBitmap::dropPicture() {
    m_picture.reset();
    m_failedFile.reset();
    m_failedMissing = false;
}

// Returns at once when a picture is held, so later changes to the file go unnoticed until
// dropPicture is called.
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
    // A file that failed is read again only once it has changed, appeared or been made
    // readable (the stamp holds the status change time, which chmod moves).
    platform::FileStamp now;
    const bool present = platform::fileStamp(m_path, now);
    // Skips the load if the file was missing and still is, or if it is present with the stamp of
    // the failed attempt. This keeps repeated drawing from reading a bad file each time.
    if ((!present && m_failedMissing) || (present && m_failedFile && *m_failedFile == now)) {
        return false;
    }
    auto picture = std::make_unique<CBitmapEx>();
    if (!picture->loadImageFile(m_path, 1, 0, 0, kMaxPictureBytes)) {
        // One of the two memories is set and the other cleared. The stamp was taken before the
        // load, so a file altered during the attempt differs at the next call and is tried again.
        m_failedMissing = !present;
        m_failedFile = present ? std::optional(now) : std::nullopt;
        return false;
    }
    m_failedFile.reset();
    m_failedMissing = false;
    m_picture = std::move(picture);
    return true;
}

// Does not load anything: the size is zero until ensurePicture has succeeded.
gfx::Size AntBitmap::pictureSize() const {
    return m_picture ? gfx::Size{m_picture->width(), m_picture->frameHeight()} : gfx::Size{};
}

gfx::Rect AntBitmap::getRect() const {
    return rectInEffect();
}

void AntBitmap::saveIni(IniFile& ini, const std::string& section) const {
    AntPictureBox::saveIni(ini, section);
    ini.setValue(section, kPathKey, m_path);
}

bool AntBitmap::loadIni(IniFile& ini, const std::string& section) {
    if (!AntPictureBox::loadIni(ini, section)) {
        return false;
    }
    // Goes through setPath so that a picture loaded for the earlier path is dropped. A missing key
    // gives an empty path, with which nothing is drawn.
    setPath(ini.getString(section, kPathKey, ""));
    return true;
}

void AntBitmap::writeXml(ZubStream& stream) const {
    AntPictureBox::writeXml(stream);
    stream.writeXmlString("path", m_path);
}

void AntBitmap::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    if (m_path.empty() || !ensurePicture()) {
        return;
    }
    placeBox(point, m_picture->width(), m_picture->frameHeight());
}

void AntBitmap::dragCreate(ImageInfo*, gfx::Point point, int) {
    // beginCreate places no box when the picture cannot be loaded, so there is nothing to move.
    if (!m_picture) {
        return;
    }
    centreBoxOn(point);
    clearResultText();
}

bool AntBitmap::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // Stores the box in effect before the base ends the drag, while the movement can still be read
    // from it.
    m_rect = getRect();
    return AntObject::endDrag(image, point);
}

void AntBitmap::mirror(int width) {
    mirrorBox(width);
    AntObject::mirror(width);
}

int AntBitmap::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const gfx::Rect r = toZoomBox(image, getRect());
    // Corners come before the interior because their tolerance zone reaches into the box, where a
    // body hit would hide them.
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
    // Two opposite corners are enough for upright rectangles: with both inside, the other two are
    // as well.
    return box.contains({r.left, r.top}) && box.contains({r.right, r.bottom});
}

void AntBitmap::draw(bool, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles, int,
                     int) {
    if (!dc || m_path.empty() || !ensurePicture()) {
        return;
    }
    const gfx::Rect r = toZoomBox(image, getRect());
    const int oldMode = dc->setStretchBltMode(gfx::HALFTONE);
    // The width and height are subtracted in 64 bits and clamped, so extreme box coordinates
    // cannot overflow.
    m_picture->drawStretch(dc, r.left, r.top, geometry::clampToInt(std::int64_t{r.right} - r.left),
                           geometry::clampToInt(std::int64_t{r.bottom} - r.top), 0);
    // The device context belongs to the caller, so its stretch mode is put back after drawing.
    dc->setStretchBltMode(oldMode);
    if (handles) {
        drawBoxHandles(dc, r, 0, {});
    }
}
