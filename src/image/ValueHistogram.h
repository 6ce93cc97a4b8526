#pragma once

#include <cstdint>

#include "core/system/DataBuffer.h"

/// Counts of stored values per sample channel, for the automatic window: values run from 0 to
/// size - 1 and the count of value v in channel c is entry v × channels + c.
class ValueHistogram {
public:
    ValueHistogram() = default;

    /// Sizes the counts for size values of channels channels (reusing them when both are
    /// unchanged) and zeroes everything. False, with no counts kept, when that cannot be had.
    bool reset(std::int32_t size, std::int32_t channels);
    /// Counts value in channel; values or channels outside the histogram are not counted.
    void add(std::int32_t value, std::int32_t channel) {
        if (value < 0 || value >= m_size || channel < 0 || channel >= m_channels || !hasCounts())
            return;
        int& entry = m_counts.data()[entryOf(value, channel)];
        ++entry;
        noteAdded(value, entry);
    }
    /// Counts the samples of count pixels, one sample per channel each, as add would one by one,
    /// after adding shift to each value; values outside the histogram are not counted.
    template <typename T> void addPixels(const T* pixels, std::int32_t count, std::int32_t shift);
    /// The value range that holds the share lowFraction .. highFraction of the pixels of a
    /// width × height image, leaving out dominant values (counted in more than dominantFraction
    /// of the image). low and high are reported minus offset. False when the histogram is
    /// empty or the walk never reaches the high share (low may then be written).
    bool findPercentileRange(std::int32_t& low, std::int32_t& high, std::int32_t width, std::int32_t height,
                             std::int32_t offset, double dominantFraction, double lowFraction,
                             double highFraction) const;

    /// Sum of value's counts over the channels divided by the channels (whole numbers).
    std::int32_t averageCount(std::int32_t value) const;

    std::int32_t size() const { return m_size; }
    std::int32_t binWidth() const { return m_binWidth; }
    std::int32_t total() const { return m_total; }
    std::int32_t channels() const { return m_channels; }
    std::int32_t highestCount() const { return m_highestCount; }
    std::int32_t modalValue() const { return m_modalValue; }
    std::int32_t lowestValue() const { return m_lowestValue; }
    std::int32_t highestValue() const { return m_highestValue; }
    /// The count of value in channel; 0 outside the histogram.
    std::int32_t count(std::int32_t value, std::int32_t channel) const;
    bool hasCounts() const { return m_counts.data() != nullptr; }

private:
    std::int32_t entryOf(std::int32_t value, std::int32_t channel) const {
        const std::int32_t bin = m_binWidth > 1 ? value - value % m_binWidth : value;
        return bin * m_channels + channel;
    }
    void noteAdded(std::int32_t value, int count) {
        if (count > m_highestCount) {
            m_highestCount = count;
            m_modalValue = value;
        }
        if (m_lowestValue == -1 || m_lowestValue > value)
            m_lowestValue = value;
        if (m_highestValue == -1 || m_highestValue < value)
            m_highestValue = value;
        ++m_total;
    }

    std::int32_t m_size = 0;
    std::int32_t m_binWidth = 1;
    std::int32_t m_total = 0;
    std::int32_t m_channels = 1;
    std::int32_t m_highestCount = 0;
    std::int32_t m_modalValue = -1;
    std::int32_t m_lowestValue = -1;
    std::int32_t m_highestValue = -1;
    util::DataBuffer<int> m_counts;
};
