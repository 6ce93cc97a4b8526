#pragma once

#include <cstdint>
#include <vector>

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
    /// Counts the samples of runs of whole pixels, one sample per channel, as add would one by one
    /// in the runs' order, each value after adding shift; values outside the histogram are not
    /// counted. runs(backwards, visit) calls visit(pixels, count) for each run: first to last,
    /// or last to first when backwards is set, stopping when visit returns false.
    template <typename T, typename Runs> void addRuns(const Runs& runs, std::int32_t shift);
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
    /// After addRuns counted added samples: total and extremes from the counts (which only grow
    /// after a reset), and a new highest count. Returns the entries that reached it together when
    /// more than one did, so that the caller can tell which got there first.
    std::vector<std::int32_t> settleRuns(std::int64_t added);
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

// Counting runs of a whole image is the automatic window's hot loop: one increment per sample, as
// plain as a histogram can be, and the order-dependent modal value settled afterwards.
template <typename T, typename Runs> void ValueHistogram::addRuns(const Runs& runs, std::int32_t shift) {
    if (!hasCounts())
        return;
    const std::int32_t channels = m_channels;
    if (m_binWidth > 1) {
        runs(false, [&](const T* pixels, std::int32_t count) {
            for (std::int64_t i = 0; i < std::int64_t(count) * channels; ++i)
                add(std::int32_t(pixels[i]) + shift, static_cast<std::int32_t>(i % channels));
            return true;
        });
        return;
    }
    int* counts = m_counts.data();
    const auto size = static_cast<std::uint32_t>(m_size);
    std::int64_t samples = 0, skipped = 0;
    runs(false, [&](const T* pixels, std::int32_t count) {
        samples += std::int64_t(count) * channels;
        if (channels == 1) {
            for (std::int32_t p = 0; p < count; ++p) {
                const std::int32_t value = std::int32_t(pixels[p]) + shift;
                if (static_cast<std::uint32_t>(value) < size)
                    ++counts[value];
                else
                    ++skipped;
            }
            return true;
        }
        for (std::int32_t p = 0; p < count; ++p)
            for (std::int32_t c = 0; c < channels; ++c) {
                const std::int32_t value = std::int32_t(pixels[std::int64_t(p) * channels + c]) + shift;
                if (static_cast<std::uint32_t>(value) < size)
                    ++counts[value * channels + c];
                else
                    ++skipped;
            }
        return true;
    });
    const std::vector<std::int32_t> tied = settleRuns(samples - skipped);
    if (tied.empty())
        return;
    // The first of the tied entries to reach the count is the one whose last sample comes first:
    // walking back, it is the one left when all the others have been met.
    std::vector<std::uint8_t> waiting(static_cast<std::size_t>(m_size) * channels, 0);
    for (const std::int32_t entry : tied)
        waiting[static_cast<std::size_t>(entry)] = 1;
    std::size_t left = tied.size();
    runs(true, [&](const T* pixels, std::int32_t count) {
        for (std::int32_t p = count - 1; p >= 0; --p)
            for (std::int32_t c = channels - 1; c >= 0; --c) {
                const std::int32_t value = std::int32_t(pixels[std::int64_t(p) * channels + c]) + shift;
                if (static_cast<std::uint32_t>(value) >= size)
                    continue;
                std::uint8_t& mark = waiting[static_cast<std::size_t>(value) * channels + c];
                if (mark == 0)
                    continue;
                mark = 0;
                if (--left == 1)
                    return false;
            }
        return true;
    });
    for (const std::int32_t entry : tied)
        if (waiting[static_cast<std::size_t>(entry)])
            m_modalValue = entry / channels;
}
