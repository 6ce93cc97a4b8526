// Value queries of a pixel image over regions: histograms of shapes.
#include <algorithm>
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

/// Counts each sample of the shape's pixels in its channel, a row's span at a time. Signed
/// values are shifted up by half the range; values the histogram does not hold are skipped.
template <typename T>
void countSpans(const T* pixels, int rowElements, int samples, std::int32_t range, const RegionUtil& region,
                const Rect& bounds, ValueHistogram& histogram) {
    const std::int32_t shift = std::is_same_v<T, std::int16_t> ? range / 2 : 0;
    std::vector<RegionUtil::Span> spans;
    for (int y = bounds.top; y <= bounds.bottom; ++y) {
        region.rowSpans(y, spans);
        const T* row = pixels + static_cast<std::ptrdiff_t>(y) * rowElements;
        for (const RegionUtil::Span& span : spans) {
            const int from = std::max(span.left, bounds.left), to = std::min(span.right - 1, bounds.right);
            if (from <= to)
                histogram.addPixels(row + static_cast<std::ptrdiff_t>(from) * samples, to - from + 1, shift);
        }
    }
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
