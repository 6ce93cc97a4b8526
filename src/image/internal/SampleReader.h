#pragma once

#include <cstddef>
#include <cstdint>

#include "core/system/BufferPtr.h"
#include "image/ZubImageT.h"

namespace image_internal {

/// Typed reads of an image's stored samples with its buffers locked for the reader's life:
/// the value buffer when one is attached, else the pixels; off the image the kind's outside
/// value. Region statistics read through one reader instead of a virtual call per sample.
template <typename T> class SampleReader {
public:
    explicit SampleReader(ZubImage& image)
        : m_pixels(image.pixelBuffer(true)), m_values(image.valueBuffer()), m_width(image.width()),
          m_height(image.height()), m_samples(image.samplesPerPixel()), m_row(image.bytesPerRow()) {
        const std::size_t needed = static_cast<std::size_t>(m_row) * static_cast<std::size_t>(m_height);
        m_source = m_values.get() && m_values.count() >= needed ? m_values.get() : m_pixels.get();
        if (m_pixels.count() < needed)
            m_source = nullptr;
    }

    /// Whether the image has pixels to read.
    bool ok() const { return m_source != nullptr; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    T fast(int x, int y, int sample) const {
        return m_source[static_cast<std::ptrdiff_t>(y) * m_row + static_cast<std::ptrdiff_t>(x) * m_samples +
                        sample];
    }
    double value(int x, int y, int sample) const {
        if (!m_source)
            return 0;
        return inside(x, y) && sample >= 0 && sample < m_samples ? double(fast(x, y, sample))
                                                                 : double(ZubImageT<T>::kOutside);
    }
    /// The first sample, or the mean of three samples taken as (s0 + s1 + s2) × 0.333...
    double mean3(int x, int y) const {
        if (!m_source)
            return 0;
        if (m_samples != 3 || m_source == m_values.get())
            return value(x, y, 0);
        return (value(x, y, 0) + value(x, y, 1) + value(x, y, 2)) * 0.3333333333333333;
    }
    /// The mean of every sample's value (sum divided by the samples).
    double sampleMean(int x, int y) const {
        double sum = 0;
        for (int s = 0; s < m_samples; ++s)
            sum += value(x, y, s);
        return m_samples > 0 ? sum / m_samples : 0;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int samples() const { return m_samples; }

private:
    util::BufferPtr<T> m_pixels;
    util::BufferPtr<T> m_values;
    const T* m_source = nullptr;
    int m_width;
    int m_height;
    int m_samples;
    int m_row;
};

} // namespace image_internal
