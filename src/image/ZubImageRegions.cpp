// Value queries of a pixel image over regions: histograms of shapes.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/system/BufferPtr.h"
#include "image/RegionUtil.h"
#include "image/ValueHistogram.h"
#include "image/ZubImage.h"

namespace {

using platform::gfx::Point;
using platform::gfx::Rect;

/// Histogram index of a stored value: the byte itself, the value shifted up by half the range
/// in the signed kind, the value in the unsigned one; -1 for a value the histogram does not hold.
template <typename T> std::int32_t histogramIndex(T value, std::int32_t range) {
    std::int32_t index = value;
    if constexpr (std::is_same_v<T, std::int16_t>)
        index += range / 2;
    return index >= 0 && index < range ? index : -1;
}

template <typename T>
void countSpans(const T* pixels, int rowElements, int samples, std::int32_t range, const RegionUtil& region,
                const Rect& bounds, ValueHistogram& histogram) {
    region.forEachPixel(bounds, [&](int x, int y) {
        const T* pixel = pixels + static_cast<std::ptrdiff_t>(y) * rowElements + x * samples;
        for (int s = 0; s < samples; ++s) {
            const std::int32_t index = histogramIndex(pixel[s], range);
            if (index >= 0)
                histogram.add(index, s);
        }
    });
}

bool buildShape(RegionUtil& region, int kind, const Rect& rect, const std::vector<Point>& vertices, int angle,
                Point centre) {
    switch (kind) {
    case 0:
        return region.makeRectangleFromRect(rect, angle, centre);
    case 1:
        return region.makeEllipseFromRect(rect, angle, centre);
    case 2:
    case 3:
        return region.makePolygonFromPoints(vertices, angle, centre);
    default:
        return false;
    }
}

} // namespace

bool ZubImage::rectStats(ValueHistogram* histogram, bool isEllipse, Rect rect, int angle, Point centre) {
    return rectStats(histogram, isEllipse ? 1 : 0, rect, {}, angle, centre);
}

bool ZubImage::rectStats(ValueHistogram* histogram, int kind, Rect rect, const std::vector<Point>& vertices,
                         int angle, Point centre) {
    if (!histogram || !m_pixels)
        return false;
    util::BufferPtr<std::uint8_t> guard(m_pixels.get());
    if (!guard.get())
        return false;
    const bool eightBit = sampleBytes() == 1;
    const std::int32_t range = eightBit ? 256 : std::int32_t(1) << m_bitsStored;
    if (!eightBit && !histogram->reset(range, m_samplesPerPixel))
        return false;
    rect = rect.normalized();
    if (rect.right == rect.left || rect.bottom == rect.top)
        rect = {0, 0, m_width, m_height};
    RegionUtil region;
    if (!buildShape(region, kind, rect, vertices, angle, centre))
        return false;
    Rect bounds = region.getClippedBounds(0, 0, m_width - 1, m_height - 1);
    if (bounds == Rect{})
        return false;
    // Clipped bounds of a shape beside the image are inverted; turning them round would walk
    // rows and columns outside the pixels, so they are simply empty.
    bounds = Rect{std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, m_width - 1),
                  std::min(bounds.bottom, m_height - 1)};
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return false;
    if (eightBit && !histogram->reset(range, m_samplesPerPixel))
        return false;
    const int rowElements = bytesPerRow();
    if (eightBit)
        countSpans(guard.get(), rowElements, m_samplesPerPixel, range, region, bounds, *histogram);
    else if (m_isSigned)
        countSpans(reinterpret_cast<const std::int16_t*>(guard.get()), rowElements, m_samplesPerPixel, range,
                   region, bounds, *histogram);
    else
        countSpans(reinterpret_cast<const std::uint16_t*>(guard.get()), rowElements, m_samplesPerPixel, range,
                   region, bounds, *histogram);
    return true;
}
