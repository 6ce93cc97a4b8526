/*
 * Turns .bmp bytes into a Bitmap and pictures back into .bmp bytes. Reading runs in two stages:
 * the headers, masks and palette are checked and gathered into a Layout, then either the plain row
 * decoder or the run-length decoder fills the picture from it. Both decoders rely on the limits
 * the first stage has enforced, above all that the pixel offset lies within the bytes. Writing
 * goes through one encoder that emits the headers, the colour part and the rows bottom-up; the
 * 24-bit path only prepares rows and a header for it.
 */
#include "platform/gfx/BmpFile.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/os/SafeFile.h"

namespace platform::gfx {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// Pictures of more pixels are refused before any memory is taken for them: no picture the
// program shows comes near 8192 × 8192.
constexpr long long kMaxPixels = 1ll << 26;

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Builds the value byte by byte, low byte first, so neither the machine's byte order nor the
// alignment of p matters; the caller must have checked that the bytes exist.
std::uint32_t get16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | (get16(p + 2) << 16);
}

// The height comes separately because the header's own biHeight may be negative, while encodeBmp
// stores the rows bottom-up and so needs a positive one.
void putInfoHeader(std::vector<std::uint8_t>& out, const BitmapInfoHeader& h, std::int32_t height) {
    put32(out, h.biSize);
    put32(out, static_cast<std::uint32_t>(h.biWidth));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, h.biPlanes);
    put16(out, h.biBitCount);
    put32(out, h.biCompression);
    put32(out, h.biSizeImage);
    put32(out, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    put32(out, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    put32(out, h.biClrUsed);
    put32(out, h.biClrImportant);
}

// One channel of a bit-field pixel scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        // A zero mask must skip this: countr_zero would give 32, and shifting a 32-bit value that
        // far is undefined. For 0xF800 the shift is 11 and the width 5 bits.
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    unsigned read(std::uint32_t v) const {
        if (bits == 0) {
            return 0;
        }
        const std::uint32_t raw = (v & mask) >> shift;
        // Narrow channels are scaled with rounding so that full intensity reaches 255: with 5 bits
        // top is 31, and a raw 16 gives (4080 + 15) / 31 = 132. Channels of 8 bits or more keep
        // their highest 8. The min keeps the shift legal for a 32-bit mask, since top is computed
        // for wide channels too.
        const std::uint32_t top = (1u << std::min(bits, 31)) - 1;
        return bits >= 8 ? (raw >> (bits - 8)) & 0xFF : (raw * 255 + top / 2) / top;
    }
};

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::vector<std::uint32_t> palette; // pixel words
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t pixelOffset = 0;
};

bool readPalette(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t count, Layout& l) {
    // Dividing the remaining bytes by 4, instead of multiplying count, cannot overflow; testing at
    // first keeps the subtraction from wrapping.
    if (at > bytes.size() || count > (bytes.size() - at) / 4) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* q = bytes.data() + at + 4 * i;
        l.palette.push_back(0xFF000000u | (q[2] << 16) | (q[1] << 8) | q[0]);
    }
    return true;
}

std::optional<Layout> readLayout(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
        return std::nullopt;
    }
    const std::uint8_t* h = bytes.data() + kFileHeaderSize;
    if (get32(h) != kInfoHeaderSize) {
        return std::nullopt;
    }
    Layout l;
    const auto width = static_cast<std::int32_t>(get32(h + 4));
    const auto height = static_cast<std::int32_t>(get32(h + 8));
    l.bitCount = static_cast<int>(get16(h + 14));
    l.compression = get32(h + 16);
    const std::uint32_t colours = get32(h + 32);
    // The range test has to come before std::abs, which is undefined for the smallest 32-bit
    // integer.
    if (width <= 0 || width > Bitmap::kMaxSide || height == 0 || height < -Bitmap::kMaxSide ||
        height > Bitmap::kMaxSide) {
        return std::nullopt;
    }
    l.width = width;
    l.height = std::abs(height);
    l.topDown = height < 0;
    // The product is taken in 64 bits. 8192 × 8192 is exactly the limit and still passes.
    if (static_cast<long long>(l.width) * l.height > kMaxPixels) {
        return std::nullopt;
    }
    const int b = l.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
        return std::nullopt;
    }
    const bool rgb = l.compression == BI_RGB;
    const bool fields = l.compression == BI_BITFIELDS && (b == 16 || b == 32);
    // Run-length data is accepted only bottom-up, which lets decodeRle8 count its rows from the
    // bottom without looking at topDown.
    const bool rle8 = l.compression == BI_RLE8 && b == 8 && !l.topDown;
    if (!rgb && !fields && !rle8) {
        return std::nullopt;
    }
    std::size_t at = kFileHeaderSize + kInfoHeaderSize;
    const std::size_t offBits = get32(bytes.data() + 10);
    // The headers end at byte 54, so a pixel offset below 66 leaves no room for three 4-byte
    // masks. Here at stays 54, so that offsets 54 to 65 still pass the check against it further
    // down.
    if (fields && offBits < at + 12) {
        // Some writers (ImageMagick's bmp3 with the RGB565 subtype) set BI_BITFIELDS but
        // leave the masks out; the pixels start right after the header. Their layout is the
        // 5-6-5 one for 16 bits and 8-8-8 for 32.
        l.masks[0] = b == 16 ? 0xF800 : 0xFF0000;
        l.masks[1] = b == 16 ? 0x07E0 : 0x00FF00;
        l.masks[2] = b == 16 ? 0x001F : 0x0000FF;
    } else if (fields) {
        if (bytes.size() < at + 12) {
            return std::nullopt;
        }
        for (int i = 0; i < 3; ++i) {
            l.masks[i] = get32(bytes.data() + at + 4 * i);
        }
        at += 12;
    } else if (b == 16) {
        // Uncompressed 16-bit pixels carry no masks in the file: five bits per channel are used
        // and the top bit is ignored.
        l.masks[0] = 0x7C00;
        l.masks[1] = 0x03E0;
        l.masks[2] = 0x001F;
    }
    if (b <= 8) {
        const std::uint32_t most = 1u << b;
        // A stored count of 0 means the full table, 16 entries for 4 bits. A shorter table is
        // allowed, and paletteColour covers the indices it lacks.
        const std::uint32_t count = colours == 0 ? most : colours;
        if (count > most || !readPalette(bytes, at, count, l)) {
            return std::nullopt;
        }
        at += 4 * static_cast<std::size_t>(count);
    }
    l.pixelOffset = offBits;
    // The pixels may start after a gap but not inside the masks or palette. An offset equal to the
    // size passes here, and the decoders then refuse it for want of data.
    if (l.pixelOffset < at || l.pixelOffset > bytes.size()) {
        return std::nullopt;
    }
    return l;
}

std::uint32_t paletteColour(const Layout& l, unsigned index) {
    // An index past a short table reads as black, as GDI shows it.
    return index < l.palette.size() ? l.palette[index] : 0xFF000000u;
}

void decodeRow(const Layout& l, const std::uint8_t* src, std::uint32_t* dst) {
    const Channel r(l.masks[0]), g(l.masks[1]), b(l.masks[2]);
    for (int x = 0; x < l.width; ++x) {
        switch (l.bitCount) {
        case 1:
            // The leftmost pixel sits in the highest bit: x = 0 shifts by 7 and x = 7 by 0. The
            // 4-bit case likewise takes the high half of the byte first.
            dst[x] = paletteColour(l, (src[x / 8] >> (7 - x % 8)) & 1);
            break;
        case 4:
            dst[x] = paletteColour(l, (src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
            break;
        case 8:
            dst[x] = paletteColour(l, src[x]);
            break;
        case 16:
        case 32: {
            const std::uint32_t v = l.bitCount == 16 ? get16(src + 2 * x) : get32(src + 4 * x);
            // readLayout leaves the masks zero for this format, so going through the channels
            // would give black. The file word already has the layout of a pixel word; only its
            // fourth byte is replaced.
            if (l.bitCount == 32 && l.compression == BI_RGB) {
                dst[x] = 0xFF000000u | (v & 0xFFFFFF);
            } else {
                dst[x] = 0xFF000000u | (r.read(v) << 16) | (g.read(v) << 8) | b.read(v);
            }
            break;
        }
        case 24:
            dst[x] = 0xFF000000u | (src[3 * x + 2] << 16) | (src[3 * x + 1] << 8) | src[3 * x];
            break;
        }
    }
}

std::optional<Bitmap> decodeRows(std::span<const std::uint8_t> bytes, const Layout& l) {
    const std::size_t rowBytes = bmpRowBytes(l.width, l.bitCount);
    const std::size_t available = bytes.size() - l.pixelOffset;
    // Checked once for the whole picture, padding included, so decodeRow can read without bounds
    // checks of its own. Division avoids an overflowing product.
    if (rowBytes != 0 && available / rowBytes < static_cast<std::size_t>(l.height)) {
        return std::nullopt;
    }
    Bitmap out(l.width, l.height);
    for (int y = 0; y < l.height; ++y) {
        const std::uint8_t* src = bytes.data() + l.pixelOffset + rowBytes * y;
        // In a bottom-up file of height 3, stored row 0 lands in picture row 2.
        decodeRow(l, src, out.row(l.topDown ? y : l.height - 1 - y));
    }
    return out;
}

// BI_RLE8: pairs (count, index), escapes 0/0 end of line, 0/1 end of picture, 0/2 delta, 0/n a
// literal run padded to an even length. Pixels never written stay index 0. Pixels of a run that
// reach past the right edge are dropped (ImageMagick pads its rows' runs to four pixels, and
// GDI and netpbm clip them too); a run above the last row, a delta out of the picture, or a
// stream that ends before "end of picture" refuses the file.
std::optional<Bitmap> decodeRle8(std::span<const std::uint8_t> bytes, const Layout& l) {
    // Every row needs at least one byte of codes (a delta moves at most 255 rows in 4 bytes):
    // a height the codes cannot reach is refused before the picture is allocated.
    if (static_cast<std::size_t>(l.height) > 64 * (bytes.size() - l.pixelOffset) + 1) {
        return std::nullopt;
    }
    Bitmap out(l.width, l.height, fromPixel(paletteColour(l, 0)));
    std::size_t p = l.pixelOffset;
    int x = 0, y = 0; // y counts from the bottom row
    // Checks only x; both callers make sure that y is below the height first. x goes on counting
    // past the right edge, so the rest of a long run is dropped instead of wrapping into the next
    // row.
    auto put = [&](unsigned index) {
        if (x < l.width) {
            out.row(l.height - 1 - y)[x] = paletteColour(l, index);
        }
        ++x;
    };
    while (p + 2 <= bytes.size()) {
        const unsigned n = bytes[p], v = bytes[p + 1];
        p += 2;
        if (n > 0) {
            if (y >= l.height) {
                return std::nullopt;
            }
            for (unsigned i = 0; i < n; ++i) {
                put(v);
            }
        } else if (v == 0) {
            x = 0;
            // y may reach the height here, after the last row. That is no error in itself, as the
            // end-of-picture code can still follow; only a run or literal there is refused.
            ++y;
        } else if (v == 1) {
            return out;
        } else if (v == 2) {
            if (p + 2 > bytes.size()) {
                return std::nullopt;
            }
            x += bytes[p];
            y += bytes[p + 1];
            p += 2;
            // Landing exactly on the width or height is allowed, since nothing is written until
            // the next run.
            if (x > l.width || y > l.height) {
                return std::nullopt;
            }
        } else {
            // A literal of 3 indices occupies 4 bytes. The padding byte must be present too, and
            // it is skipped without being drawn.
            const std::size_t padded = v + (v & 1);
            if (p + padded > bytes.size() || y >= l.height) {
                return std::nullopt;
            }
            for (unsigned i = 0; i < v; ++i) {
                put(bytes[p + i]);
            }
            p += padded;
        }
    }
    return std::nullopt;
}

} // namespace

std::size_t bmpRowBytes(int width, int bitCount) {
    // Widened before multiplying so that the bit count does not overflow an int. For width 5 at 24
    // bits, 120 bits round up to 4 words, or 16 bytes.
    const std::size_t bits = static_cast<std::size_t>(width) * bitCount;
    return (bits + 31) / 32 * 4;
}

std::vector<std::uint8_t> encodeBmp(const BitmapInfoHeader& header, std::span<const std::uint8_t> colourPart,
                                    std::span<const std::uint8_t> rows, std::size_t stride) {
    // The magnitude is taken in 64 bits, because the smallest 32-bit height has no positive
    // counterpart in 32 bits.
    const std::size_t height = static_cast<std::size_t>(std::abs(static_cast<long long>(header.biHeight)));
    const std::size_t colourBytes = 4ull * header.biClrUsed;
    if (colourPart.size() < colourBytes || rows.size() / std::max<std::size_t>(stride, 1) < height) {
        return {};
    }
    const std::size_t offBits = colourBytes + kFileHeaderSize + kInfoHeaderSize;
    std::vector<std::uint8_t> out;
    out.reserve(offBits + height * stride);
    out.push_back('B');
    out.push_back('M');
    // File size, a zero reserved word, then the pixel offset: a 2 × 1 picture at 24 bits has a
    // stride of 8 and no colour part, which gives 62 and 54.
    put32(out, static_cast<std::uint32_t>(height * stride + offBits));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offBits));
    const bool topDown = header.biHeight < 0;
    putInfoHeader(out, header, static_cast<std::int32_t>(height));
    out.insert(out.end(), colourPart.begin(), colourPart.begin() + colourBytes);
    for (std::size_t i = 0; i < height; ++i) {
        const std::size_t row = topDown ? height - 1 - i : i;
        const auto* src = rows.data() + row * stride;
        out.insert(out.end(), src, src + stride);
    }
    return out;
}

std::vector<std::uint8_t> encodeBmp24(const Bitmap& picture) {
    if (picture.isNull()) {
        return {};
    }
    const std::size_t stride = bmpRowBytes(picture.width(), 24);
    // Zero-filled so that the padding at the end of each row has a defined value; the loop writes
    // only the three colour bytes per pixel.
    std::vector<std::uint8_t> rows(stride * picture.height(), 0);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* dst = rows.data() + stride * y;
        const std::uint32_t* src = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            dst[3 * x] = src[x] & 0xFF;
            dst[3 * x + 1] = (src[x] >> 8) & 0xFF;
            dst[3 * x + 2] = (src[x] >> 16) & 0xFF;
        }
    }
    BitmapInfoHeader h;
    h.biWidth = picture.width();
    // Negative because the rows were built top-down: encodeBmp reads the sign, turns them over and
    // stores the height as positive.
    h.biHeight = -picture.height();
    h.biBitCount = 24;
    h.biSizeImage = static_cast<std::uint32_t>(stride * picture.height());
    return encodeBmp(h, {}, rows, stride);
}

bool saveBmpFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode,
                 SaveFlush flush) {
    // The encoders return no bytes on failure, so this stops a failed encoding from being saved as
    // an empty file.
    if (bytes.empty()) {
        return false;
    }
    try {
        platform::saveFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           mode, flush);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Bitmap> decodeBmp(std::span<const std::uint8_t> bytes) {
    const auto layout = readLayout(bytes);
    if (!layout) {
        return std::nullopt;
    }
    return layout->compression == BI_RLE8 ? decodeRle8(bytes, *layout) : decodeRows(bytes, *layout);
}

} // namespace platform::gfx
