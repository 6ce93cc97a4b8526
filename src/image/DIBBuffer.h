#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"
#include "platform/os/SafeFile.h"

namespace util {
class SyncDataBuffer;
}
namespace platform::gfx {
class Dc;
}

/// A device-independent bitmap in memory: its description and its pixel rows (top-down, each
/// aligned to 4 bytes). The rows are the buffer's own memory, which drawing paints into in place.
class DIBBuffer {
public:
    /// 24 or 32 bits per sample mean 3 or 4 samples of 8 bits. The colour table (256 entries) is
    /// the creator's and must outlive the buffer.
    DIBBuffer(int width, int height, int bitsPerSample, int samplesPerPixel,
              const platform::gfx::RGBQUAD* colourTable);
    virtual ~DIBBuffer();
    DIBBuffer(const DIBBuffer&) = delete;
    DIBBuffer& operator=(const DIBBuffer&) = delete;

    /// The pixel rows, made zeroed on the first call (the DIB section); null for a bitmap too
    /// large to hold.
    std::uint8_t* getBitmap();
    /// A Dc painting into the rows in place; null without the user interface's drawing layer
    /// or for a depth it cannot paint (1 bit).
    std::unique_ptr<platform::gfx::Dc> createDc();
    /// Sets every byte of the rows; false without rows.
    bool fill(std::uint8_t value);
    /// Fills the rows from outside pixels: DIB rows as they are, or packed rows (24-bit pixels
    /// red, green, blue; 16-bit 2 × width bytes; 8-bit width bytes).
    bool copyPixelsFrom(const std::uint8_t* bytes, bool dibRows);
    /// Copies the pixels (all of them for an empty rectangle, else the rectangle clipped to the
    /// bitmap) into target as DIB rows or packed rows (24-bit pixels red, green, blue).
    bool copyPixelsTo(util::SyncDataBuffer* target, bool dibRows, const platform::gfx::Rect& rect);
    /// Writes a .bmp file through a temporary file and a rename, with the permission bits and
    /// flush given; false when it cannot.
    bool saveBmp(const std::string& path, unsigned mode = 0644,
                 platform::SaveFlush flush = platform::SaveFlush::ToDisk) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int samplesPerPixel() const { return m_samplesPerPixel; }
    int bitsPerSample() const { return m_bitsPerSample; }
    int stride() const { return m_stride; }
    const platform::gfx::BITMAPINFO* bitmapInfo() const { return m_info.get(); }
    const std::uint8_t* pixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    std::uint8_t* pixels() { return m_pixels.empty() ? nullptr : m_pixels.data(); }

private:
    bool allocate();
    /// Bytes per pixel of the rows.
    int pixelBytes() const;

    int m_width;
    int m_height;
    int m_samplesPerPixel;
    int m_bitsPerSample;
    int m_stride;
    const platform::gfx::RGBQUAD* m_colourTable;
    std::vector<std::uint8_t> m_pixels;
    std::unique_ptr<platform::gfx::BITMAPINFO> m_info;
};

/// A memory device context drawing into its own DIBBuffer.
class DIBDC {
public:
    DIBDC(int width, int height, int bitsPerSample, int samplesPerPixel,
          const platform::gfx::RGBQUAD* colourTable);
    ~DIBDC();
    /// Makes the bitmap's rows and the Dc over them; the reference Dc plays no part, as every
    /// memory Dc here has the same capabilities. False without the drawing layer.
    bool create(platform::gfx::Dc* reference = nullptr);
    /// The Dc after create, else null.
    platform::gfx::Dc* dc() const { return m_dc.get(); }
    DIBBuffer& buffer() { return m_buffer; }

private:
    DIBBuffer m_buffer;
    std::unique_ptr<platform::gfx::Dc> m_dc;
};
