// Windowing stored values into 8-bit and 12-bit display rows, and burning overlays into them.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/system/BufferPtr.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ColorRangeMap.h"
#include "image/ImageOverlayList.h"
#include "image/OpacityData.h"
#include "image/PaletteTable.h"
#include "image/ZubImageT.h"
#include "image/internal/WindowRamp.h"

namespace {

using platform::gfx::RECT;

/// A double brought into the range of an int64 before conversion: NaN becomes 0.
std::int64_t clampedTrunc(double v) {
    // std::clamp hands NaN through, because both of its comparisons fail, and converting NaN to an
    // integer is undefined.
    if (std::isnan(v))
        return 0;
    // The limit lies below 2^63, about 9.22e18, so the cast stays within std::int64_t for
    // infinities too.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Window parameters, shared by the kinds.

bool ZubImage::deriveWindow(RenderWindow& window) const {
    // Fills window from the width and centre, moved into stored units for samples wider than a
    // byte so that pixels need no rescale of their own. Stored s stands for s * a -
    // m_rescaleOffset. With a 2, offset 1000, centre 40 and width 400, w becomes 200, c 520 and
    // low 420; stored 420 is indeed 2 * 420 - 1000 = -160, the lower edge of the window.
    if (m_windowWidth == 0.0 || !std::isfinite(m_windowWidth) || !std::isfinite(m_windowCenter))
        return false;
    window.w = m_windowWidth;
    window.c = m_windowCenter;
    if (sampleBytes() > 1) {
        const double a = m_valueFactor * m_rescaleSlope;
        if (a == 0.0 || !std::isfinite(a))
            return false;
        window.w = m_windowWidth / a;
        window.c = (m_rescaleOffset + m_windowCenter) / a;
    }
    // Checked again because dividing by a very small or very large a can turn a valid width into
    // infinity or zero.
    if (!std::isfinite(window.w) || !std::isfinite(window.c) || window.w == 0.0)
        return false;
    window.low = clampedTrunc(window.c - window.w * 0.5);
    window.width = clampedTrunc(window.w);
    return true;
}

// Maps v on a straight line from 0 at low to top at low + width. With low 420, width 200 and top
// 255, v 520 gives 100 * 255 / 200 = 127. When width was truncated to 0, or is negative, the two
// tests already settle each v, so the division is not reached with such a width.
int ZubImage::RenderWindow::linear(std::int64_t v, int top) const {
    if (v <= low)
        return 0;
    // low + width cannot overflow: both come from doubles clamped to ±9e18.
    if (v >= low + width)
        return top;
    return static_cast<int>((v - low) * top / width);
}

// S-shaped alternative to linear: half of top at the centre, flattening towards 0 and top without
// a hard edge. With w 200 and top 255, v = c gives 127 and v = c + 50 gives 255 / (exp(-1) + 1),
// truncated to 186.
int ZubImage::RenderWindow::sigmoid(double v, double top) const {
    return static_cast<int>(top / (std::exp((v - c) * -4.0 / w) + 1.0));
}

// Expresses both blanking limits as stored values, ready for Blanking::blanked. The threshold goes
// back through the rescale, so offset 1000, a 2 and threshold -500 give 250; the mask value is
// compared as it stands. The caller runs deriveWindow first, which refuses a zero scale, the
// divisor used here for wide samples.
void ZubImage::storedBlanking(std::int32_t& threshold, std::int32_t& mask) const {
    if (sampleBytes() == 1) {
        // A limit outside 1 to 255 becomes 0. An enabled threshold then blanks just stored 0, as
        // does an enabled mask.
        threshold = m_threshold >= 1.0 && m_threshold <= 255.0 ? static_cast<std::int32_t>(m_threshold) : 0;
        mask = m_maskValue >= 1 && m_maskValue <= 255 ? m_maskValue : 0;
        return;
    }
    const double t = (m_rescaleOffset + m_threshold) / (m_valueFactor * m_rescaleSlope);
    if (m_isSigned) {
        // The fallback is -32766, not 0, since 0 is an ordinary value in signed data. A NaN from
        // the division fails both comparisons and ends up here as well.
        threshold = t >= -32765.0 && t <= 32767.0 ? static_cast<std::int32_t>(t) : -32766;
        mask = m_maskValue >= -32765 && m_maskValue <= 32767 ? m_maskValue : -32766;
    } else {
        threshold = t >= 1.0 && t <= 65535.0 ? static_cast<std::int32_t>(t) : 0;
        mask = m_maskValue >= 1 && m_maskValue <= 65535 ? m_maskValue : 0;
    }
}

// Tells whether the VOI LUT has to be entered with rescaled values. For unsigned wide samples with
// factor 1 and offset 0 the stored value equals the modality value, so voiValue can index the LUT
// directly.
bool ZubImage::voiInputIsModality() const {
    return sampleBytes() > 1 &&
           (m_isSigned || m_rescaleSlope * m_valueFactor != 1.0 || m_rescaleOffset != 0.0);
}

int ZubImage::voiValue(std::int32_t s) const {
    if (sampleBytes() == 1)
        return m_voiLut->lookup8(static_cast<std::uint8_t>(s));
    if (voiInputIsModality()) {
        // The VOI LUT takes modality values (stored values through the rescale); its first mapped
        // value is signed whenever those can be negative.
        const double a = m_rescaleSlope * m_valueFactor;
        // The offset is subtracted here and added in deriveWindow and storedBlanking, because
        // those go the other way, from modality to stored. A stored 100 with a 2 and offset 1000
        // gives -800.
        const double modality = s * a - m_rescaleOffset;
        const bool canBeNegative = m_isSigned || -m_rescaleOffset < 0 || a < 0;
        return m_voiLut->lookupValue(static_cast<int>(clampedTrunc(std::round(modality))), canBeNegative);
    }
    return m_voiLut->lookup16(static_cast<std::uint16_t>(s), m_bitsStored);
}

// Precomputes the display gray of every index a stored value can take, with output LUT and
// inversion included, so a pixel costs one lookup. The table holds 2^bits entries in a buffer
// reused between renders. The result describes the straight window behind the table, for
// WindowRamp::fit.
image_internal::LinearWindow ZubImage::fillWindowingTable(const RenderWindow& window) {
    const int bits = std::clamp(m_bitsStored, 1, 16);
    const std::size_t count = std::size_t{1} << bits;
    if (!m_windowingTable)
        m_windowingTable = std::make_unique<WindowingTable>();
    std::vector<std::uint8_t>& table = m_windowingTable->table;
    table.resize(count);
    // Signed values are indexed from their lowest one, so the centre moves up by half the table.
    // With 12 bits, centre 40 becomes 2088, which is where tableIndex puts stored 40.
    const double ct = sampleBytes() > 1 && m_isSigned ? static_cast<double>(count / 2) + window.c : window.c;
    const bool inverted = isInverted();
    const std::int64_t low = clampedTrunc(ct - window.w * 0.5);
    const std::int64_t high = low + clampedTrunc(window.w);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::int64_t>(i);
        int gray;
        if (m_windowFunction == 1)
            gray = static_cast<int>(255.0 / (std::exp((v - ct) * -4.0 / window.w) + 1.0));
        else if (v <= low)
            gray = 0;
        else if (v >= high)
            gray = 255;
        else
            gray = static_cast<int>(static_cast<double>((v - low) * 255) / window.w);
        gray = std::clamp(gray, 0, 255);
        // The output LUT comes before the inversion here, in grayOf and in renderColourPixel; the
        // order matters, as a LUT is rarely symmetric.
        if (m_outputLut)
            gray = m_outputLut->lookup8(static_cast<std::uint8_t>(gray));
        table[i] = static_cast<std::uint8_t>(inverted ? 255 - gray : gray);
    }
    // A sigmoid or an output LUT bends the curve, so no low, high and width could describe the
    // table.
    if (m_windowFunction == 1 || m_outputLut)
        return {};
    // The width goes along unrounded because the table's slope divides by window.w and not by high
    // - low.
    return {low, high, window.w, inverted};
}

// A colour map takes precedence over the palette. Callers read null as "no palette" and work from
// the windowed samples themselves.
const platform::gfx::RGBQUAD* ZubImage::getPaletteTable() const {
    if (m_palette == nullptr || m_colorMap != nullptr)
        return nullptr;
    return m_palette->getColorTable(0, m_invert);
}

// ---------------------------------------------------------------------------------------------
// Overlays.

template <typename E>
void ZubImage::burnOverlayPlanes(E* rows, int stride, int samples, const RECT& clip, int angle, bool mirror,
                                 double scaleX, double scaleY) const {
    // Writes the set bits of the chosen overlays over finished rows, so it has to run after the
    // pixels are rendered. Stride counts elements of E, not bytes.
    if (!m_overlays || m_overlayDrawingMode == 0 || rows == nullptr)
        return;
    for (const auto& overlay : *m_overlays) {
        // Mode 1 keeps kind 0 and mode 2 keeps kind 1; other nonzero modes burn both kinds.
        if (!overlay || (m_overlayDrawingMode == 1 && overlay->kind() != 0) ||
            (m_overlayDrawingMode == 2 && overlay->kind() != 1))
            continue;
        const std::uint8_t* bits = overlay->getBits();
        if (bits == nullptr)
            continue;
        const int cols = overlay->columns();
        const int rowCount = overlay->rows();
        // Overlay positions count from 1, rows and columns of the output from 0.
        const int top0 = overlay->top() - 1, bottom0 = overlay->bottom() - 1;
        const int left0 = overlay->left() - 1, right0 = overlay->right() - 1;
        const std::uint32_t colour = overlay->color();
        // In 16-bit output a negative gray stands for full white on the 12-bit scale, 4095.
        const E gray = sizeof(E) == 1
                           ? static_cast<E>(overlay->grayValue() & 0xFF)
                           : static_cast<E>(overlay->grayValue() < 0 ? 4095 : overlay->grayValue());
        for (int i = 0; i < rowCount; ++i) {
            for (int j = 0; j < cols; ++j) {
                // Bits are packed without padding between rows, lowest bit first. With 10 columns,
                // row 1 column 3 is n = 13, which is bit 5 of byte 1.
                const std::size_t n = static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) +
                                      static_cast<std::size_t>(j);
                if ((bits[n / 8] & (1u << (n % 8))) == 0)
                    continue;
                // u is t counted from the other end: they add up to bottom0 - top0 - 1. With top()
                // 1, bottom() 513 and i 10, t is 10 and u is 501. p and q relate in the same way
                // across the columns.
                const int t = top0 + i, u = bottom0 - 2 * top0 - i - 1;
                const int p = left0 + j, q = right0 - 2 * left0 - j - 1;
                int row, col;
                // At 90 and 270 overlay columns become output rows. Mirroring swaps only the
                // column, as it is applied after the turn; angles not listed count as 0.
                switch (angle) {
                case 90:
                    row = p;
                    col = mirror ? t : u;
                    break;
                case 180:
                    row = u;
                    col = mirror ? p : q;
                    break;
                case 270:
                    row = q;
                    col = mirror ? u : t;
                    break;
                default:
                    row = t;
                    col = mirror ? q : p;
                    break;
                }
                // A source of another size than the image (a zoom cache) gets each overlay pixel
                // scaled to the block of output pixels it covers.
                const int r0 = static_cast<int>(std::floor(row * scaleY));
                // At least one row is kept, so overlay pixels survive shrinking. Scale 1.5 sends
                // row 3 to rows 4 and 5; scale 0.5 sends row 2 to row 1, where floor alone would
                // leave nothing.
                const int r1 = std::max(r0 + 1, static_cast<int>(std::floor((row + 1) * scaleY)));
                const int c0 = static_cast<int>(std::floor(col * scaleX));
                const int c1 = std::max(c0 + 1, static_cast<int>(std::floor((col + 1) * scaleX)));
                // The clip is the sole bound on the writes, since overlays may reach past the
                // image. It must therefore lie inside the buffer; its right and bottom are
                // exclusive.
                for (int r = std::max(r0, clip.top); r < std::min(r1, clip.bottom); ++r) {
                    E* line = rows + static_cast<std::ptrdiff_t>(r) * stride;
                    for (int c = std::max(c0, clip.left); c < std::min(c1, clip.right); ++c) {
                        E* px = line + static_cast<std::ptrdiff_t>(c) * samples;
                        if (samples == 1) {
                            px[0] = gray;
                        } else {
                            // Bits 16 to 23 go to the first byte, the one the palette path fills
                            // with blue. A fourth sample is left as rendered.
                            px[0] = static_cast<E>((colour >> 16) & 0xFF);
                            px[1] = static_cast<E>((colour >> 8) & 0xFF);
                            px[2] = static_cast<E>(colour & 0xFF);
                        }
                    }
                }
            }
        }
    }
}

void ZubImage::burnOverlays(std::uint8_t* rows, int stride, int samples, const RECT& clip, int angle,
                            bool mirror, double scaleX, double scaleY) const {
    burnOverlayPlanes(rows, stride, samples, clip, angle, mirror, scaleX, scaleY);
}

// Takes no scale because render12bit works from the full-size pixels, where one overlay pixel
// covers one output pixel.
void ZubImage::burnOverlays(std::uint16_t* rows, int stride, int samples, const RECT& clip, int angle,
                            bool mirror) const {
    burnOverlayPlanes(rows, stride, samples, clip, angle, mirror, 1.0, 1.0);
}

// ---------------------------------------------------------------------------------------------
// The renders of each kind.

namespace {

/// What one render needs about blanking: whether a stored value shows the fill value.
struct Blanking {
    bool threshold = false;
    bool mask = false;
    std::int32_t thresholdValue = 0;
    std::int32_t maskValue = 0;
    bool any() const { return threshold || mask; }
    // The threshold is inclusive: with 250, stored 250 is blanked and 251 is not. The mask hits a
    // single value.
    bool blanked(std::int32_t s) const {
        return (threshold && s <= thresholdValue) || (mask && s == maskValue);
    }
};

/// Index of a stored value in a windowing table of count entries (offset: 2^(bits - 1) for the
/// signed kind); values outside take the first or last entry.
inline std::size_t tableIndex(std::int32_t s, std::int32_t offset, std::size_t count) {
    // With offset 2048 and 4096 entries, -2048 gives 0, 40 gives 2088, and 3000 gives 5048, which
    // is held at 4095.
    const std::int64_t i = std::int64_t{s} + offset;
    if (i <= 0)
        return 0;
    return static_cast<std::size_t>(i) >= count ? count - 1 : static_cast<std::size_t>(i);
}

} // namespace

// Renders one source into padded 8-bit rows: pick the source, check sizes, derive window and
// blanking, then fill the box by the cheapest path that fits (ramp, lookup by raw bits, or pixel
// by pixel), and burn overlays last. A false return after the size checks can leave the target
// resized but not rendered.
template <typename T>
bool ZubImageT<T>::renderToDIB(util::SyncDataBuffer& target, bool fromSecondary, int overlayAngle,
                               bool mirror, const RECT& rect) {
    util::IBufferObject* source = nullptr;
    int ws = m_width, hs = m_height;
    // The zoom cache serves ordinary renders only. A secondary render without a secondary buffer
    // or draw info falls back to the full-size pixels.
    if (!fromSecondary && hasZoomCache()) {
        source = m_zoom.get();
        ws = m_zoomWidth;
        hs = m_zoomHeight;
    } else if (fromSecondary && hasSecondary() && m_drawInfo) {
        source = m_secondary.get();
        ws = m_drawInfo->bmiHeader.biWidth;
        // A DIB header marks top-down rows with a negative height.
        hs = std::abs(m_drawInfo->bmiHeader.biHeight);
    } else {
        source = pixelBuffer(false);
    }
    const int spp = m_samplesPerPixel;
    const bool eightBit = sizeof(T) == 1;
    // A colour map needs three output samples even where it leaves a pixel gray. Otherwise 8-bit
    // images keep their sample count and wider ones give a single gray.
    const int outSamples = eightBit ? (m_colorMap && spp == 1 ? 3 : spp) : (m_colorMap ? 3 : 1);
    util::BufferPtr<T> lockedSource(source);
    const T* src = lockedSource.get();
    // Row length in elements of T, rounded up to a multiple of 4: 101 pixels of 3 samples make
    // 303, stored as 304.
    const std::size_t srcStride = static_cast<std::size_t>((ws * spp + 3) / 4 * 4);
    if (src == nullptr || ws <= 0 || hs <= 0 ||
        lockedSource.count() < srcStride * static_cast<std::size_t>(hs)) {
        if (!fromSecondary)
            m_lastRenderSamples = outSamples;
        return false;
    }
    if (!eightBit && spp != 1)
        return false;
    const std::int64_t outStride = (std::int64_t{ws} * outSamples + 3) / 4 * 4;
    const std::int64_t outSize = outStride * hs;
    if (outSize > INT_MAX)
        return false;
    // An attached target is never resized here, so its size has to match exactly.
    if (!target.isAttached()) {
        target.resize(static_cast<int>(outSize));
        target.setTag(1);
    } else if (target.getCount() != outSize) {
        return false;
    }
    std::uint8_t* out = target.getData();
    if (out == nullptr)
        return false;

    RECT box{0, 0, ws, hs};
    // An empty rect means the whole source, and secondary renders ignore it. Output outside the
    // box keeps its former content.
    if (!fromSecondary && rect.right > rect.left && rect.bottom > rect.top)
        box = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, ws),
               std::min(rect.bottom, hs)};

    RenderWindow window;
    if (!deriveWindow(window))
        return false;
    Blanking blanking;
    blanking.threshold = m_thresholdEnabled;
    blanking.mask = m_maskEnabled;
    storedBlanking(blanking.thresholdValue, blanking.maskValue);

    const std::int64_t samples = std::int64_t{m_height} * m_width * (eightBit ? spp : 1);
    const int bits = std::clamp(m_bitsStored, 1, 16);
    // A table pays off only when it has fewer entries than there are samples to window: 512 x 512
    // beats 4096 entries, while 200 x 300 at 16 bits (60000 against 65536) is computed directly.
    const bool useTable = samples > (std::int64_t{1} << bits);
    image_internal::LinearWindow tableWindow;
    if (useTable)
        tableWindow = fillWindowingTable(window);
    const std::uint8_t* table = useTable ? m_windowingTable->table.data() : nullptr;
    const std::size_t tableCount = useTable ? m_windowingTable->table.size() : 0;
    // Must equal the half table that fillWindowingTable adds to the centre, or signed values read
    // the wrong entries.
    const std::int32_t tableOffset = std::is_same_v<T, std::int16_t> ? std::int32_t{1} << (bits - 1) : 0;
    const bool inverted = isInverted();
    const std::uint8_t fill = paletteMode() && m_invert ? 255 : 0;
    const double a = m_rescaleSlope * m_valueFactor;

    // The gray value of a single stored sample on the direct path, or through the VOI LUT.
    auto grayOf = [&](std::int32_t s) -> int {
        int gray;
        if (m_voiLut) {
            int m = voiValue(s);
            // The signed kind reads the LUT result as 16-bit two's complement, so 65535 becomes -1
            // before windowing.
            if (std::is_same_v<T, std::int16_t>)
                m = static_cast<std::int16_t>(m);
            gray = window.linear(m, 255);
        } else if (table) {
            // Returns at once because the entry already includes output LUT and inversion; falling
            // through would apply them twice.
            return table[tableIndex(s, tableOffset, tableCount)];
        } else if (m_windowFunction == 1) {
            gray = std::clamp(window.sigmoid(s, 255.0), 0, 255);
        } else {
            gray = window.linear(s, 255);
        }
        if (m_outputLut)
            gray = m_outputLut->lookup8(static_cast<std::uint8_t>(gray));
        return inverted ? 255 - gray : gray;
    };

    // True when the gray depends on the stored value alone through the table, with no blanking,
    // VOI LUT or colour to consider per pixel.
    const bool plain = outSamples == 1 && spp == 1 && !blanking.any() && !m_voiLut && table;
    using Raw = std::make_unsigned_t<T>;
    // A straight window of a 16-bit kind is computed in registers when the ramp gives every
    // entry of the table; other tables are read per pixel.
    image_internal::WindowRamp ramp;
    const bool ramped = plain && sizeof(T) == 2 &&
                        ramp.fit(m_windowingTable->table, tableWindow,
                                 image_internal::TableKeys{std::is_same_v<T, std::int16_t>, tableCount});
    const std::uint8_t* byStored = nullptr;
    if (plain && !ramped) {
        // Respreads the table over every bit pattern of T, 256 or 65536 entries, so the row loops
        // need neither offset nor range check. In a signed 12-bit image pattern 0xFFFF is -1 and
        // takes table entry 2047.
        std::vector<std::uint8_t>& spread = m_windowingTable->byStored;
        spread.resize(std::size_t{1} << (8 * sizeof(T)));
        for (std::size_t u = 0; u < spread.size(); ++u)
            spread[u] = table[tableIndex(static_cast<T>(static_cast<Raw>(u)), tableOffset, tableCount)];
        byStored = spread.data();
    }
    for (int y = box.top; y < box.bottom; ++y) {
        const T* line = src + static_cast<std::size_t>(y) * srcStride;
        std::uint8_t* outLine = out + static_cast<std::int64_t>(y) * outStride;
        if (ramped) {
            const auto width = static_cast<std::size_t>(box.right - box.left);
            // A mirrored row starts at ws - box.right: with ws 100 and a box from 10 to 20 that is
            // 80, the place the per-pixel formula gives source column 19.
            ramp.renderRow(reinterpret_cast<const std::uint16_t*>(line + box.left), width,
                           outLine + (mirror ? ws - box.right : box.left), mirror);
            continue;
        }
        if (plain) {
            // One table entry per pixel.
            if (!mirror) {
                for (int x = box.left; x < box.right; ++x)
                    outLine[x] = byStored[static_cast<Raw>(line[x])];
            } else {
                for (int x = box.left; x < box.right; ++x)
                    outLine[ws - 1 - x] = byStored[static_cast<Raw>(line[x])];
            }
            continue;
        }
        for (int x = box.left; x < box.right; ++x) {
            std::uint8_t* px = outLine + static_cast<std::int64_t>(mirror ? ws - 1 - x : x) * outSamples;
            const T* in = line + static_cast<std::size_t>(x) * spp;
            if (spp == 1) {
                const std::int32_t s = in[0];
                if (m_colorMap) {
                    double v = eightBit ? s : s * a - m_rescaleOffset;
                    if (!m_lutApplied)
                        mapRealWorldValue(m_realWorldMappings, s, v);
                    // The colour map is asked before blanking, so a blanked value that it accepts
                    // still gets its colour; if it declines, the pixel becomes gray in all output
                    // samples.
                    if (m_colorMap->colorize(px, x, y, ws, hs, v))
                        continue;
                }
                const int gray = blanking.blanked(s) ? fill : grayOf(s);
                for (int k = 0; k < outSamples; ++k)
                    px[k] = static_cast<std::uint8_t>(gray);
                continue;
            }
            renderColourPixel(in, px, window, table);
        }
    }
    if (!fromSecondary) {
        // Overlay positions are in image pixels, so a zoom cache of 256 columns for a 512-column
        // image scales them by 0.5.
        burnOverlays(out, static_cast<int>(outStride), outSamples, box, overlayAngle, mirror,
                     static_cast<double>(ws) / m_width, static_cast<double>(hs) / m_height);
        m_lastRenderSamples = outSamples;
    }
    return true;
}

// Windows each channel on its own, then either writes the results in stored order or, with a
// palette, uses their mean as the index: grays 30, 60 and 90 pick entry 60.
template <typename T>
void ZubImageT<T>::renderColourPixel(const T* in, std::uint8_t* px, const RenderWindow& window,
                                     const std::uint8_t* table) {
    const int spp = m_samplesPerPixel;
    const platform::gfx::RGBQUAD* palette = getPaletteTable();
    const bool inverted = isInverted();
    int sum = 0;
    int grays[4] = {};
    for (int k = 0; k < spp && k < 4; ++k) {
        const int s =
            m_voiLut ? m_voiLut->lookup8(static_cast<std::uint8_t>(in[k])) : static_cast<std::uint8_t>(in[k]);
        int gray;
        if (table) {
            // Guards tables shorter than 256 entries, which arise when fewer than 8 bits are
            // stored.
            gray =
                table[std::min<std::size_t>(static_cast<std::size_t>(s), m_windowingTable->table.size() - 1)];
        } else {
            gray = window.linear(s, 255);
            if (m_outputLut)
                gray = m_outputLut->lookup8(static_cast<std::uint8_t>(gray));
            if (inverted)
                gray = 255 - gray;
        }
        grays[k] = gray;
        sum += gray;
    }
    if (palette) {
        const platform::gfx::RGBQUAD& entry = palette[std::clamp(sum / spp, 0, 255)];
        px[0] = entry.rgbBlue;
        px[1] = entry.rgbGreen;
        px[2] = entry.rgbRed;
        return;
    }
    for (int k = 0; k < spp && k < 4; ++k)
        px[k] = static_cast<std::uint8_t>(grays[k]);
}

// Renders the full-size pixels, never the zoom cache, into one 16-bit gray per pixel from 0 to
// 4095. Each pixel is windowed directly, without the table used by renderToDIB.
template <typename T>
bool ZubImageT<T>::render12bit(util::SyncDataBuffer& target, int overlayAngle, bool mirror) {
    util::BufferPtr<T> locked(pixelBuffer(false));
    const T* src = locked.get();
    const int spp = m_samplesPerPixel;
    const std::size_t srcStride = static_cast<std::size_t>(bytesPerRow());
    if (src == nullptr || m_width <= 0 || m_height <= 0 ||
        locked.count() < srcStride * static_cast<std::size_t>(m_height))
        return false;
    if (sizeof(T) > 1 && spp != 1)
        return false;
    // Counts 16-bit elements, rounded up to even so that rows fill whole groups of 4 bytes: 101
    // pixels take 102 elements, or 204 bytes.
    const std::int64_t stride = (m_width + 1) / 2 * 2;
    const std::int64_t bytes = std::int64_t{m_height} * stride * 2;
    if (bytes > INT_MAX)
        return false;
    target.resize(static_cast<int>(bytes));
    auto* out = reinterpret_cast<std::uint16_t*>(target.getData());
    if (out == nullptr)
        return false;
    RenderWindow window;
    if (!deriveWindow(window))
        return false;
    Blanking blanking;
    blanking.threshold = m_thresholdEnabled;
    blanking.mask = m_maskEnabled;
    storedBlanking(blanking.thresholdValue, blanking.maskValue);
    const std::uint16_t blank = m_invert ? 4095 : 0;
    const bool inverted = isInverted();
    // Last step for a gray: the output LUT at 12 bits, then the inversion. Blanked pixels bypass
    // it, which is why blank handles m_invert itself.
    auto finish = [&](int g) {
        if (m_outputLut)
            g = m_outputLut->lookup16(static_cast<std::uint16_t>(std::clamp(g, 0, 4095)), 12);
        return static_cast<std::uint16_t>(inverted ? 4095 - g : g);
    };
    auto window12 = [&](std::int32_t s) {
        // After a VOI LUT the window is always linear; the sigmoid applies only without one.
        if (m_voiLut) {
            const int m = sizeof(T) == 1 ? m_voiLut->lookup8(static_cast<std::uint8_t>(s))
                                         : static_cast<std::uint16_t>(voiValue(s));
            return window.linear(m, 4095);
        }
        return m_windowFunction == 1 ? std::clamp(window.sigmoid(s, 4095.0), 0, 4095)
                                     : window.linear(s, 4095);
    };
    const platform::gfx::RGBQUAD* palette = spp > 1 ? getPaletteTable() : nullptr;
    for (int y = 0; y < m_height; ++y) {
        const T* line = src + static_cast<std::size_t>(y) * srcStride;
        std::uint16_t* outLine = out + static_cast<std::int64_t>(y) * stride;
        for (int x = 0; x < m_width; ++x) {
            std::uint16_t& o = outLine[mirror ? m_width - 1 - x : x];
            const T* in = line + static_cast<std::size_t>(x) * spp;
            if (spp == 1) {
                o = blanking.blanked(in[0]) ? blank : finish(window12(in[0]));
                continue;
            }
            if (palette) {
                int sum = 0;
                for (int k = 0; k < spp; ++k) {
                    // Windowed to 255 instead of 4095, because the mean indexes a palette of 256
                    // entries.
                    int g = window.linear(static_cast<std::uint8_t>(in[k]), 255);
                    if (m_outputLut)
                        g = m_outputLut->lookup8(static_cast<std::uint8_t>(g));
                    sum += inverted ? 255 - g : g;
                }
                const platform::gfx::RGBQUAD& e = palette[std::clamp(sum / spp, 0, 255)];
                // The colour is reduced to its mean and scaled by 16: 100, 150 and 200 give 150
                // and then 2400. The highest result is 4080.
                o = static_cast<std::uint16_t>((e.rgbBlue + e.rgbGreen + e.rgbRed) / 3 * 16);
                continue;
            }
            int sum = 0;
            for (int k = 0; k < spp; ++k)
                sum += static_cast<std::uint8_t>(in[k]);
            // Without a palette the channels are averaged first and windowed once, the reverse of
            // the palette branch.
            o = finish(window12(sum / spp));
        }
    }
    burnOverlays(out, static_cast<int>(stride), 1, RECT{0, 0, m_width, m_height}, overlayAngle, mirror);
    return true;
}

// The templates are defined in this source file, so other files can link only to the pixel types
// instantiated here.
template bool ZubImageT<std::uint8_t>::renderToDIB(util::SyncDataBuffer&, bool, int, bool, const RECT&);
template bool ZubImageT<std::int16_t>::renderToDIB(util::SyncDataBuffer&, bool, int, bool, const RECT&);
template bool ZubImageT<std::uint16_t>::renderToDIB(util::SyncDataBuffer&, bool, int, bool, const RECT&);
template bool ZubImageT<std::uint8_t>::render12bit(util::SyncDataBuffer&, int, bool);
template bool ZubImageT<std::int16_t>::render12bit(util::SyncDataBuffer&, int, bool);
template bool ZubImageT<std::uint16_t>::render12bit(util::SyncDataBuffer&, int, bool);
template void ZubImageT<std::uint8_t>::renderColourPixel(const std::uint8_t*, std::uint8_t*,
                                                         const RenderWindow&, const std::uint8_t*);
template void ZubImageT<std::int16_t>::renderColourPixel(const std::int16_t*, std::uint8_t*,
                                                         const RenderWindow&, const std::uint8_t*);
template void ZubImageT<std::uint16_t>::renderColourPixel(const std::uint16_t*, std::uint8_t*,
                                                          const RenderWindow&, const std::uint8_t*);
