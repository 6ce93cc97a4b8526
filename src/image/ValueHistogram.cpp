#include "image/ValueHistogram.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A histogram beyond this many entries is no histogram of stored values (16 bits, 4 samples).
constexpr std::int64_t kMaxEntries = std::int64_t(1) << 24;

} // namespace

bool ValueHistogram::reset(std::int32_t size, std::int32_t channels) {
    m_highestCount = 0;
    m_modalValue = m_lowestValue = m_highestValue = -1;
    m_total = 0;
    if (size <= 0 || channels <= 0 || std::int64_t(size) * channels > kMaxEntries) {
        m_counts.resize(0);
        return false;
    }
    if (!hasCounts() || size != m_size || channels != m_channels) {
        m_size = size;
        m_channels = channels;
        m_counts.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(channels));
    }
    if (!hasCounts())
        return false;
    std::memset(m_counts.data(), 0, m_counts.getCount());
    return true;
}

std::vector<std::int32_t> ValueHistogram::settleRuns(std::int64_t added) {
    if (added <= 0)
        return {};
    m_total += static_cast<std::int32_t>(added);
    const int* counts = m_counts.data();
    const std::int64_t entries = std::int64_t(m_size) * m_channels;
    std::int32_t first = -1, last = -1, highest = 0;
    for (std::int64_t e = 0; e < entries; ++e) {
        if (counts[e] == 0)
            continue;
        const auto value = static_cast<std::int32_t>(e / m_channels);
        first = first < 0 ? value : first;
        last = value;
        highest = counts[e] > highest ? counts[e] : highest;
    }
    m_lowestValue = first;
    m_highestValue = last;
    if (highest <= m_highestCount)
        return {};
    m_highestCount = highest;
    std::vector<std::int32_t> tied;
    for (std::int64_t e = 0; e < entries; ++e)
        if (counts[e] == highest)
            tied.push_back(static_cast<std::int32_t>(e));
    m_modalValue = tied.front() / m_channels;
    if (tied.size() == 1)
        tied.clear();
    return tied;
}

std::int32_t ValueHistogram::count(std::int32_t value, std::int32_t channel) const {
    if (!hasCounts() || value < 0 || value >= m_size || channel < 0 || channel >= m_channels)
        return 0;
    return m_counts.data()[entryOf(value, channel)];
}

std::int32_t ValueHistogram::averageCount(std::int32_t value) const {
    std::int64_t sum = 0;
    for (std::int32_t c = 0; c < m_channels; ++c)
        sum += count(value, c);
    return static_cast<std::int32_t>(sum / m_channels);
}

bool ValueHistogram::findPercentileRange(std::int32_t& low, std::int32_t& high, std::int32_t width,
                                         std::int32_t height, std::int32_t offset, double dominantFraction,
                                         double lowFraction, double highFraction) const {
    if (m_size <= 0 || !hasCounts())
        return false;
    // Counts in 64 bits: a 3000 × 3000 image times a fraction stays exact.
    std::vector<std::uint8_t> dominant(static_cast<std::size_t>(m_size), 0);
    const double limit = std::trunc(width * dominantFraction * height);
    std::int64_t kept = 0;
    for (std::int32_t v = 0; v < m_size; ++v) {
        const std::int32_t c = averageCount(v);
        if (c > limit)
            dominant[static_cast<std::size_t>(v)] = 1;
        else
            kept += c;
    }
    const double base = kept != 0 ? double(kept) : double(width) * double(height);
    const double lowTarget = std::trunc(base * lowFraction);
    const double highTarget = std::trunc(base * highFraction);
    std::int64_t sum = 0;
    bool foundLow = false;
    for (std::int32_t v = 0; v < m_size; ++v) {
        if (kept == 0 || !dominant[static_cast<std::size_t>(v)])
            sum += averageCount(v);
        if (!foundLow && double(sum) > lowTarget) {
            low = v - offset;
            foundLow = true;
        }
        if (double(sum) >= highTarget) {
            high = v - offset;
            return foundLow;
        }
    }
    return false;
}
