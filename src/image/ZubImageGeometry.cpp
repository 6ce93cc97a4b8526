// Square-pixel expansion, rotated extraction and cropping of the stored pixels.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/system/BufferPtr.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ZubImageT.h"
#include "image/internal/PixelTurn.h"

namespace {

/// The largest side an expansion makes; a larger one is an absurd aspect ratio.
constexpr long long kMaxExpandedSide = 65535;

/// Rounds half away from zero.
long long roundGeometryHalfAway(double v) {
    return std::llround(v);
}

/// p0 + round((p1 - p0) × t): always between the two.
template <typename T> T interpolate(T p0, T p1, double t) {
    // For 10 and 13 at 0.5 the step of 1.5 rounds to 2 and gives 12. As t lies between 0 and 1,
    // the result cannot leave T's range.
    return static_cast<T>(p0 + roundGeometryHalfAway((static_cast<double>(p1) - p0) * t));
}

/// One axis of the extraction region: clipped when it has an extent, else the whole axis.
void clipAxis(int start, int end, int size, int& from, int& to) {
    // For size 300, 10 to 500 becomes 10 to 300, and equal ends select the whole axis. A region
    // beyond the image, such as 400 to 500, comes out as 400 to 300; extractRotated catches that
    // negative extent.
    if (end - start > 0) {
        from = std::max(start, 0);
        to = std::min(end, size);
    } else {
        from = 0;
        to = size;
    }
}

} // namespace

// Everything released here was computed from m_pixels, so it has to go whenever the pixels or
// their size change. Expansion and cropping call it last, once the new size is set.
void ZubImage::dropDerivedBuffers() {
    m_filtered.reset();
    m_filteredWith = 0;
    dropZoomCache(true);
    m_secondary.reset();
    m_values.reset();
    invalidateRender();
}

// Stretches the axis along which pixels are longer until they are square, interpolating between
// neighbours. Pixels of 1.0 x 0.5 make a 100-column image 200 columns wide. On any early return
// the image stays as it was, since the members are assigned only at the end.
template <typename T> void ZubImageT<T>::expandToSquarePixels(double pixelWidth, double pixelHeight) {
    // The flag stops a second call from stretching the image again.
    if (m_aspectExpanded || !m_pixels || pixelWidth == 0.0 || pixelHeight == 0.0 || pixelWidth == pixelHeight)
        return;
    const int spp = m_samplesPerPixel;
    const bool wider = pixelWidth > pixelHeight;
    const double ratio = wider ? pixelWidth / pixelHeight : pixelHeight / pixelWidth;
    const long long grown = roundGeometryHalfAway((wider ? m_width : m_height) * ratio);
    // A ratio that would make the image absurdly large leaves it as it is.
    if (grown <= 0 || grown > kMaxExpandedSide)
        return;
    const int newWidth = wider ? static_cast<int>(grown) : m_width;
    const int newHeight = wider ? m_height : static_cast<int>(grown);
    const std::size_t oldPitch = static_cast<std::size_t>(bytesPerRow());
    // Rows are padded to a multiple of 4 samples, so 3 samples by 101 columns give 304. The pitch
    // is added to T pointers below and therefore counts samples, not bytes.
    const std::size_t newPitch = static_cast<std::size_t>((spp * newWidth + 3) / 4 * 4);
    std::unique_ptr<util::IBufferObject> expanded = namedBuffer(
        m_name.empty() ? std::string() : m_name + ":exp", newPitch * static_cast<std::size_t>(newHeight));
    if (!expanded)
        return;
    {
        // The inner block ends both locks before m_pixels is replaced, which destroys the buffer
        // that from refers to.
        util::BufferPtr<T> from(m_pixels.get());
        util::BufferPtr<T> to(expanded.get());
        if (!from.get() || !to.get() || from.count() < oldPitch * static_cast<std::size_t>(m_height) ||
            to.count() < newPitch * static_cast<std::size_t>(newHeight))
            return;
        const T* in = from.get();
        T* out = to.get();
        if (wider) {
            for (int j = 0; j < newWidth; ++j) {
                // Column j maps back to x in the old image: with ratio 2, column 3 is 1.5, halfway
                // between columns 1 and 2.
                const double x = j / ratio;
                const int x0 = static_cast<int>(std::floor(x));
                // Past the last old column there is no right neighbour: with 100 columns and ratio
                // 2, column 199 maps to 99.5, and both neighbours become 99. x0 needs no limit, as
                // j / ratio stays below m_width.
                const int x1 = std::min(static_cast<int>(std::ceil(x)), m_width - 1);
                for (int y = 0; y < m_height; ++y) {
                    const T* row = in + static_cast<std::size_t>(y) * oldPitch;
                    T* target =
                        out + static_cast<std::size_t>(y) * newPitch + static_cast<std::size_t>(j) * spp;
                    for (int k = 0; k < spp; ++k)
                        target[k] = x0 == x1 ? row[x0 * spp + k]
                                             : interpolate(row[x0 * spp + k], row[x1 * spp + k], x - x0);
                }
            }
        } else {
            for (int i = 0; i < newHeight; ++i) {
                const double y = i / ratio;
                const int y0 = static_cast<int>(std::floor(y));
                const int y1 = std::min(static_cast<int>(std::ceil(y)), m_height - 1);
                const T* row0 = in + static_cast<std::size_t>(y0) * oldPitch;
                const T* row1 = in + static_cast<std::size_t>(y1) * oldPitch;
                T* target = out + static_cast<std::size_t>(i) * newPitch;
                // The width is unchanged in this branch, so the loop runs over whole rows, padding
                // included, without regard to pixels.
                for (std::size_t k = 0; k < newPitch; ++k)
                    target[k] = y0 == y1 ? row0[k] : interpolate(row0[k], row1[k], y - y0);
            }
        }
    }
    m_pixels = std::move(expanded);
    m_width = newWidth;
    m_height = newHeight;
    // Set only on success, so an expansion that failed for lack of a buffer can be tried again.
    m_aspectExpanded = true;
    dropDerivedBuffers();
}

// Reverses the order of grey levels within the range of T, or of the stored bits for unsigned
// 16-bit samples.
template <typename T> T ZubImageT<T>::invertSample(T value) const {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return static_cast<T>(255 - value);
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        // The complement equals -1 - value, so -32768 becomes 32767 and 0 becomes -1. Plain
        // negation would not fit for -32768.
        return static_cast<T>(~value);
    } else {
        // With 12 bits stored, top is 4095, so 100 becomes 3995 and a stray 5000 becomes 0 instead
        // of wrapping around. The clamp keeps the shift within 1 to 16.
        const int top = (1 << std::clamp(m_bitsStored, 1, 16)) - 1;
        return static_cast<T>(value > top ? 0 : top - value);
    }
}

// Copies a region into output, turned, mirrored and inverted on request, with the samples of each
// pixel in reverse order, so red, green, blue comes out as blue, green, red. Output rows are
// packed without padding. An empty region succeeds with an empty output; false means that the
// pixels could not be read.
template <typename T>
bool ZubImageT<T>::extractRotated(util::SyncDataBuffer& output, bool invert, int angle, bool mirror,
                                  const platform::gfx::RECT& rect) {
    if (!m_pixels)
        return false;
    int left = 0, right = 0, top = 0, bottom = 0;
    clipAxis(rect.left, rect.right, m_width, left, right);
    clipAxis(rect.top, rect.bottom, m_height, top, bottom);
    const int w = right - left;
    const int h = bottom - top;
    const int spp = m_samplesPerPixel;
    const std::size_t total = static_cast<std::size_t>(std::max(w, 0)) *
                              static_cast<std::size_t>(std::max(h, 0)) * static_cast<std::size_t>(spp) *
                              sizeof(T);
    // The output buffer counts in int: a larger region cannot be held.
    if (w <= 0 || h <= 0 || total > static_cast<std::size_t>(INT_MAX)) {
        output.resize(0);
        return true;
    }
    // A quarter turn swaps the sides: a region 100 wide and 50 high comes out 50 wide and 100
    // high. Angles other than 90, 180 and 270 are treated as no turn.
    const bool turned = angle == 90 || angle == 270;
    const int outWidth = turned ? h : w;
    // Every element of the output is written below: no zero fill first.
    output.resize(static_cast<int>(total), false);
    output.setTag(1);
    T* out = reinterpret_cast<T*>(output.getData());
    util::BufferPtr<T> locked(m_pixels.get());
    const T* in = locked.get();
    const std::size_t pitch = static_cast<std::size_t>(bytesPerRow());
    // Checks the buffer against the full image height, so every row of the clipped region can be
    // read.
    if (!in || !out || locked.count() < pitch * static_cast<std::size_t>(m_height))
        return false;
    const T* origin = in + static_cast<std::size_t>(top) * pitch + static_cast<std::size_t>(left) * spp;
    if (turned) {
        const std::size_t outPitch = static_cast<std::size_t>(outWidth) * spp;
        // The sample count arrives as a compile-time constant, which turnQuarterTiled needs as a
        // template argument.
        image_internal::withTurnSamples(spp, [&](auto samples) {
            constexpr int kSamples = samples();
            if (invert) {
                image_internal::turnQuarterTiled<T, kSamples>(
                    origin, pitch, w, h, out, outPitch, angle, mirror, [this](T* target, const T* source) {
                        for (int k = 0; k < kSamples; ++k)
                            target[k] = invertSample(source[kSamples - 1 - k]);
                    });
            } else {
                image_internal::turnQuarterTiled<T, kSamples>(origin, pitch, w, h, out, outPitch, angle,
                                                              mirror, [](T* target, const T* source) {
                                                                  for (int k = 0; k < kSamples; ++k)
                                                                      target[k] = source[kSamples - 1 - k];
                                                              });
            }
        });
        return true;
    }
    for (int r = 0; r < h; ++r) {
        const T* row = origin + static_cast<std::size_t>(r) * pitch;
        for (int c = 0; c < w; ++c) {
            int oc = c;
            int orow = r;
            if (angle == 180) {
                // A half turn flips rows and columns, and mirroring flips the columns back, so
                // together only the rows are reversed. With w = 4 and no mirror, column 0 goes to
                // column 3.
                oc = mirror ? c : w - 1 - c;
                orow = h - 1 - r;
            } else {
                oc = mirror ? w - 1 - c : c;
            }
            T* target = out + (static_cast<std::size_t>(orow) * outWidth + oc) * spp;
            const T* source = row + static_cast<std::size_t>(c) * spp;
            for (int k = 0; k < spp; ++k) {
                const T v = source[spp - 1 - k];
                target[k] = invert ? invertSample(v) : v;
            }
        }
    }
    return true;
}

// The arguments are margins to cut off, not coordinates: left 10 and right 20 leave 70 of 100
// columns. Negative margins, or margins that leave nothing, are refused before anything changes.
template <typename T> bool ZubImageT<T>::crop(int left, int top, int right, int bottom) {
    if (!m_pixels || left < 0 || top < 0 || right < 0 || bottom < 0)
        return false;
    const int newWidth = m_width - left - right;
    const int newHeight = m_height - top - bottom;
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    const int spp = m_samplesPerPixel;
    const std::size_t oldPitch = static_cast<std::size_t>(bytesPerRow());
    const std::size_t newPitch = static_cast<std::size_t>((spp * newWidth + 3) / 4 * 4);
    // Through a copy: a memory-mapped buffer does not keep its content when resized.
    std::vector<T> kept(newPitch * static_cast<std::size_t>(newHeight), T{});
    {
        // The lock ends with this block, before the buffer is resized.
        util::BufferPtr<T> locked(m_pixels.get());
        if (!locked.get() || locked.count() < oldPitch * static_cast<std::size_t>(m_height))
            return false;
        for (int i = 0; i < newHeight; ++i)
            std::memcpy(kept.data() + static_cast<std::size_t>(i) * newPitch,
                        locked.get() + static_cast<std::size_t>(top + i) * oldPitch +
                            static_cast<std::size_t>(left) * spp,
                        static_cast<std::size_t>(newWidth) * spp * sizeof(T));
    }
    // Sizes count samples here, and memcpy below multiplies by sizeof(T).
    m_pixels->resize(kept.size());
    {
        // Locked anew, because the address from before the resize may no longer be valid.
        util::BufferPtr<T> locked(m_pixels.get());
        if (!locked.get() || locked.count() < kept.size())
            return false;
        std::memcpy(locked.get(), kept.data(), kept.size() * sizeof(T));
    }
    m_width = newWidth;
    m_height = newHeight;
    dropDerivedBuffers();
    return true;
}

// The template bodies are in this source file, so other files can link only to the instances
// listed here. A further sample type needs its own set of lines.
template void ZubImageT<std::uint8_t>::expandToSquarePixels(double, double);
template bool ZubImageT<std::uint8_t>::extractRotated(util::SyncDataBuffer&, bool, int, bool,
                                                      const platform::gfx::RECT&);
template bool ZubImageT<std::uint8_t>::crop(int, int, int, int);
template void ZubImageT<std::int16_t>::expandToSquarePixels(double, double);
template bool ZubImageT<std::int16_t>::extractRotated(util::SyncDataBuffer&, bool, int, bool,
                                                      const platform::gfx::RECT&);
template bool ZubImageT<std::int16_t>::crop(int, int, int, int);
template void ZubImageT<std::uint16_t>::expandToSquarePixels(double, double);
template bool ZubImageT<std::uint16_t>::extractRotated(util::SyncDataBuffer&, bool, int, bool,
                                                       const platform::gfx::RECT&);
template bool ZubImageT<std::uint16_t>::crop(int, int, int, int);
template std::uint8_t ZubImageT<std::uint8_t>::invertSample(std::uint8_t) const;
template std::int16_t ZubImageT<std::int16_t>::invertSample(std::int16_t) const;
template std::uint16_t ZubImageT<std::uint16_t>::invertSample(std::uint16_t) const;
