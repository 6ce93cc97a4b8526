#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/os/SafeFile.h"

class ZubStream;

/// A picture for controls and lists: loaded from the program's resources, a .bmp file, any
/// picture file or as a file's thumbnail; it may hold a vertical strip of equal frames (one
/// per button look) and left and right margins that keep their width when it is stretched.
/// It draws a frame stretched, centred or fitted, and saves itself as a 24-bit .bmp file.
class CBitmapEx {
public:
    CBitmapEx() = default;

    /// A bitmap resource of the program; then as attach.
    bool loadBitmap(int resourceId, int frames = 1, int leftMargin = 0, int rightMargin = 0);
    /// Takes the picture; false for a null one.
    bool attach(platform::gfx::Bitmap bitmap, int frames = 1, int leftMargin = 0, int rightMargin = 0);
    /// A .bmp file; throws std::runtime_error "load bitmap error! path=... : ..." when it
    /// cannot be loaded.
    bool loadBitmapFile(const std::string& path, int frames = 1, int leftMargin = 0, int rightMargin = 0);
    /// The most a picture file may hold unless a caller gives its own bound: no control shows
    /// a larger one.
    static constexpr std::uint64_t kMaxFileBytes = 256u << 20;

    /// Any picture file (BMP by our own reader, others by the picture decoder); false when it
    /// cannot be opened or read, is not a regular file (a FIFO or a device would block) or
    /// holds more than maxBytes.
    bool loadImageFile(const std::string& path, int frames = 1, int leftMargin = 0, int rightMargin = 0,
                       std::uint64_t maxBytes = kMaxFileBytes);
    /// The rest of a stream as a picture file, as loadImageFile.
    bool loadFromStream(ZubStream& stream, int frames = 1, int leftMargin = 0, int rightMargin = 0);
    /// A thumbnail of a picture file: the picture fitted into width × height with its aspect
    /// ratio kept, one frame without margins. For a PDF document or a video the first page or
    /// frame, scaled to the fitted size itself (no margin around it).
    bool loadThumbnail(const std::string& path, int width, int height);

    /// Draws a frame (or the whole strip for frame -1) stretched over the box, the margins at
    /// their own width, in HALFTONE. False for an empty box, an empty picture or no Dc.
    bool drawStretch(platform::gfx::Dc* dc, int x, int y, int width, int height, int frame) const;
    /// Draws a frame at its natural size centred in the box.
    bool drawCenter(platform::gfx::Dc* dc, int x, int y, int width, int height, int frame) const;
    /// Draws a frame as large as fits with its aspect ratio kept, centred on the free axis.
    bool drawFit(platform::gfx::Dc* dc, int x, int y, int width, int height, int frame) const;

    /// Frame 0 as a 24-bit .bmp file, with the permission bits and flush of platform::saveFile.
    bool saveBitmap(const std::string& path, unsigned mode = 0644,
                    platform::SaveFlush flush = platform::SaveFlush::ToDisk) const;

    bool isNull() const { return m_bitmap.isNull(); }
    const platform::gfx::Bitmap& bitmap() const { return m_bitmap; }
    int width() const { return m_width; }
    int frameHeight() const { return m_frameHeight; }
    int frameCount() const { return m_frames; }
    int leftMargin() const { return m_leftMargin; }
    int rightMargin() const { return m_rightMargin; }
    bool stretchesMargins() const { return m_stretchMargins; }

private:
    bool loadFromBytes(std::span<const std::uint8_t> bytes, int frames, int leftMargin, int rightMargin);
    void setFrames(int frames, int leftMargin, int rightMargin);

    platform::gfx::Bitmap m_bitmap;
    int m_width = 0;
    int m_frameHeight = 0;
    int m_frames = 1;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    bool m_stretchMargins = false;
};
