/*
 * Loads a picture from one of several sources and draws frames of it. Each successful load ends in
 * attach, which takes the picture and lets setFrames derive the frame height and margins.
 * drawCenter and drawFit only work out a box and hand it to drawStretch, which does the copying.
 * loadThumbnail and saveBitmap draw through the same path into a memory Dc.
 */
#include "core/desktop/CBitmapEx.h"

#include <stdexcept>
#include <vector>

#include "core/desktop/BitmapResources.h"
#include "core/streams/ZubStream.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/PictureDecoder.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"
#include "platform/preview/FilePreview.h"

namespace gfx = platform::gfx;

namespace {

// The span borrows the string's memory, so the string must stay alive and unchanged while the span
// is used.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

bool CBitmapEx::attach(gfx::Bitmap bitmap, int frames, int leftMargin, int rightMargin) {
    if (bitmap.isNull()) {
        return false;
    }
    // The picture is stored first because setFrames reads its size from m_bitmap.
    m_bitmap = std::move(bitmap);
    setFrames(frames, leftMargin, rightMargin);
    return true;
}

void CBitmapEx::setFrames(int frames, int leftMargin, int rightMargin) {
    frames = std::max(frames, 1);
    m_width = m_bitmap.width();
    // Integer division: a strip of 100 rows in 3 frames gives frames of 33 rows, and row 99
    // belongs to none. More frames than rows give a height of 0, which the drawing methods and
    // saveBitmap refuse.
    m_frameHeight = m_bitmap.height() / frames;
    // The margins must leave at least one column between them to stretch. In a picture 10 wide,
    // margins 4 and 5 are kept, while 5 and 5 are both dropped.
    if (leftMargin + rightMargin < m_width) {
        m_leftMargin = leftMargin;
        m_rightMargin = rightMargin;
        m_stretchMargins = leftMargin > 0 || rightMargin > 0;
    } else {
        m_leftMargin = m_rightMargin = 0;
        m_stretchMargins = false;
    }
    m_frames = frames;
}

bool CBitmapEx::loadBitmap(int resourceId, int frames, int leftMargin, int rightMargin) {
    const auto file = findBitmapResource(resourceId);
    auto bitmap = gfx::decodeBmp(file);
    return bitmap && attach(std::move(*bitmap), frames, leftMargin, rightMargin);
}

bool CBitmapEx::loadBitmapFile(const std::string& path, int frames, int leftMargin, int rightMargin) {
    // Holds the reason for the one throw at the end: the text of a read error, or the fixed text
    // when the contents do not decode.
    std::string why;
    try {
        const std::string file = platform::loadFile(path);
        if (auto bitmap = gfx::decodeBmp(bytesOf(file))) {
            return attach(std::move(*bitmap), frames, leftMargin, rightMargin);
        }
        why = "not a bitmap file this program reads";
    } catch (const std::exception& e) {
        why = e.what();
    }
    throw std::runtime_error("load bitmap error! path=" + path + " : " + why);
}

bool CBitmapEx::loadImageFile(const std::string& path, int frames, int leftMargin, int rightMargin,
                              std::uint64_t maxBytes) {
    std::string file;
    try {
        file = platform::loadRegularFile(path, maxBytes);
    } catch (const std::exception&) {
        return false;
    }
    return loadFromBytes(bytesOf(file), frames, leftMargin, rightMargin);
}

bool CBitmapEx::loadFromStream(ZubStream& stream, int frames, int leftMargin, int rightMargin) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t piece[65536];
    try {
        for (;;) {
            const std::size_t got = stream.read(piece, sizeof piece);
            if (got == 0) {
                break;
            }
            // Tested before the piece is added, so the buffer never grows past the bound.
            if (bytes.size() + got > kMaxFileBytes) {
                return false;
            }
            bytes.insert(bytes.end(), piece, piece + got);
        }
    } catch (const std::exception&) {
        return false;
    }
    return loadFromBytes(bytes, frames, leftMargin, rightMargin);
}

// The common end of loadImageFile and loadFromStream. When it fails, the picture already held
// stays in place.
bool CBitmapEx::loadFromBytes(std::span<const std::uint8_t> bytes, int frames, int leftMargin,
                              int rightMargin) {
    if (bytes.size() < 14) {
        return false;
    }
    auto bitmap = gfx::decodePicture(bytes);
    return bitmap && attach(std::move(*bitmap), frames, leftMargin, rightMargin);
}

bool CBitmapEx::loadThumbnail(const std::string& path, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // The full picture goes into an object of its own, so a failure further down leaves this
    // object's picture as it was.
    CBitmapEx full;
    if (!full.loadImageFile(path)) {
        // Documents and videos have no picture of their own: their first page or frame serves.
        auto preview = platform::preview::renderFilePreview(path, width, height);
        return preview && attach(std::move(*preview));
    }
    // White shows wherever the fitted picture leaves the box free: a 200 × 100 picture in a 100 ×
    // 100 thumbnail gets 25 white rows above and below.
    gfx::Bitmap thumb(width, height, gfx::makeRgb(255, 255, 255));
    auto dc = gfx::createMemoryDc(thumb);
    if (!dc || !full.drawFit(dc.get(), 0, 0, width, height, 0)) {
        return false;
    }
    // The Dc draws on thumb, so it has to end before thumb is moved away.
    dc.reset();
    return attach(std::move(thumb));
}

bool CBitmapEx::drawStretch(gfx::Dc* dc, int x, int y, int width, int height, int frame) const {
    if (!dc || m_bitmap.isNull() || width <= 0 || height <= 0 || m_width <= 0 || m_frameHeight <= 0) {
        return false;
    }
    // The whole strip is the default; a frame number outside 0 to m_frames - 1 keeps it. With
    // frames of 20 rows, frame 2 starts at row 40.
    int top = 0, rows = m_bitmap.height();
    if (m_frames > 1 && frame >= 0 && frame < m_frames) {
        top = frame * m_frameHeight;
        rows = m_frameHeight;
    }
    // The Dc belongs to the caller, so its stretch mode is put back after drawing.
    const int oldMode = dc->setStretchBltMode(gfx::HALFTONE);
    if (m_leftMargin > 0) {
        dc->stretchBlt({x, y, x + m_leftMargin, y + height}, m_bitmap, {0, top, m_leftMargin, top + rows});
    }
    if (m_rightMargin > 0) {
        dc->stretchBlt({x + width - m_rightMargin, y, x + width, y + height}, m_bitmap,
                       {m_width - m_rightMargin, top, m_width, top + rows});
    }
    // Only the middle changes its width: a picture 30 wide with margins of 5, drawn 100 wide, has
    // its 20 middle columns spread over 90.
    const int middle = m_width - m_leftMargin - m_rightMargin;
    if (middle > 0) {
        dc->stretchBlt({x + m_leftMargin, y, x + width - m_rightMargin, y + height}, m_bitmap,
                       {m_leftMargin, top, m_leftMargin + middle, top + rows});
    }
    dc->setStretchBltMode(oldMode);
    return true;
}

bool CBitmapEx::drawCenter(gfx::Dc* dc, int x, int y, int width, int height, int frame) const {
    if (width <= 0 || height <= 0 || m_bitmap.isNull()) {
        return false;
    }
    // The box passed on has the frame's own size, so nothing is scaled. A frame larger than the
    // box reaches over its edges, as nothing clips it here.
    return drawStretch(dc, x + width / 2 - m_width / 2, y + height / 2 - m_frameHeight / 2, m_width,
                       m_frameHeight, frame);
}

bool CBitmapEx::drawFit(gfx::Dc* dc, int x, int y, int width, int height, int frame) const {
    if (width <= 0 || height <= 0 || m_bitmap.isNull() || m_frameHeight <= 0) {
        return false;
    }
    // The side with the larger ratio limits the size. A 200 × 100 frame in a 100 × 100 box
    // compares 2.0 with 1.0, so the width is filled, h is 50 and the picture starts 25 rows down.
    if (static_cast<double>(m_width) / width > static_cast<double>(m_frameHeight) / height) {
        // The product is taken in long long because two int sides can overflow int. A very flat
        // frame can round to h = 0, for example 1000 × 1 in a 100 × 100 box, and drawStretch then
        // answers false.
        const int h = static_cast<int>(static_cast<long long>(width) * m_frameHeight / m_width);
        return drawStretch(dc, x, y + (height - h) / 2, width, h, frame);
    }
    const int w = static_cast<int>(static_cast<long long>(height) * m_width / m_frameHeight);
    return drawStretch(dc, x + (width - w) / 2, y, w, height, frame);
}

bool CBitmapEx::saveBitmap(const std::string& path, unsigned mode, platform::SaveFlush flush) const {
    if (m_bitmap.isNull() || m_frameHeight <= 0) {
        return false;
    }
    // A single frame without margins is its own picture: no drawing layer needed.
    if (m_frameHeight == m_bitmap.height() && m_leftMargin == 0 && m_rightMargin == 0) {
        return gfx::saveBmpFile(path, gfx::encodeBmp24(m_bitmap), mode, flush);
    }
    // Frame 0 is drawn at its natural size into a buffer of its own, which cuts it out of the
    // strip.
    gfx::Bitmap buffer(m_width, m_frameHeight);
    auto dc = gfx::createMemoryDc(buffer);
    if (!dc) {
        return false;
    }
    drawStretch(dc.get(), 0, 0, m_width, m_frameHeight, 0);
    // The encoder reads buffer itself, so the drawing must be finished in it first.
    dc->flush();
    dc.reset();
    return gfx::saveBmpFile(path, gfx::encodeBmp24(buffer), mode, flush);
}
