#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"

class DIBBuffer;
namespace platform::gfx {
class Dc;
}

/// The picture of a stamp: one bit a pixel, rows from the top in whole 32-bit words, the most
/// significant bit of a byte leftmost, 1 for a set pixel. Set pixels draw in the stamp's
/// colour and clear ones in that colour's contrast.
class StampItem {
public:
    /// The largest width and height a stamp may have; larger sizes from a file are refused.
    static constexpr int kMaxSide = 8192;

    StampItem();
    virtual ~StampItem();
    StampItem(const StampItem&) = delete;
    StampItem& operator=(const StampItem&) = delete;

    /// Discards the bits and makes zeroed rows for the size; a side outside 1..kMaxSide leaves
    /// the item empty (all 0) and answers false.
    bool setSize(int width, int height);
    /// Every byte of the rows, padding included, as two upper-case hexadecimal digits; empty
    /// without bits.
    std::string toHexText() const;
    /// Reads stride × height bytes from pairs of hexadecimal digits ("0"-"9", "A"-"F"; any other
    /// character counts as 0); false when the text is too short, or without bits.
    bool fromHexText(std::string_view text);
    std::unique_ptr<StampItem> clone() const;
    /// Stretches the picture into the view rectangle turned by the angle about the centre;
    /// an empty rectangle draws it at its natural size at (0, 0), white on black. False
    /// without bits or when the picture cannot be made.
    bool draw(platform::gfx::Dc* dc, const platform::gfx::Rect& box, int angle, platform::gfx::Point centre,
              platform::gfx::ColorRef colour, bool handles);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    const std::vector<std::uint8_t>& bits() const { return m_bits; }
    /// Bits a test or a maker of stamps sets directly: pixel (x, y) on or off.
    void setPixel(int x, int y, bool on);

    /// Bytes per row of a picture of the width: (width − 1) / 32 × 4 + 4.
    static std::size_t strideFor(int width);

private:
    /// The DIB of the bits in the colour and its picture, made again only when the colour or
    /// the bits change.
    const platform::gfx::Bitmap* pictureIn(platform::gfx::ColorRef colour);

    int m_width = 0;
    int m_stride = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_bits;

    platform::gfx::RGBQUAD m_palette[2]{};
    std::unique_ptr<DIBBuffer> m_dib;
    platform::gfx::Bitmap m_picture;
    platform::gfx::ColorRef m_pictureColour = 0;
    bool m_pictureValid = false;
};
