/*
 * Counts how often stored values occur and derives from the counts the value range that holds a
 * chosen share of an image. A successful reset has to come first, because it sizes and zeroes the
 * counts; addPixels then adds runs of pixels and keeps the modal value, the extremes and the total
 * in step with them. findPercentileRange reads the finished counts through averageCount, once to
 * set dominant values aside and once to walk upwards from value 0.
 */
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
    // The buffer is sized again only when the shape changes, so a run of images with the same
    // shape reuses one allocation.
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

// The whole-image histogram of the automatic window runs through here: one increment and one
// comparison per sample, the extremes and the total settled once per run.
template <typename T>
void ValueHistogram::addPixels(const T* pixels, std::int32_t count, std::int32_t shift) {
    if (!hasCounts() || count <= 0)
        return;
    const std::int32_t channels = m_channels;
    // Bins wider than one value need the rounding in entryOf, so this case goes through add sample
    // by sample; the loops below index the counts directly.
    if (m_binWidth > 1) {
        for (std::int32_t i = 0; i < count * channels; ++i)
            add(std::int32_t(pixels[i]) + shift, i % channels);
        return;
    }
    int* counts = m_counts.data();
    const auto size = static_cast<std::uint32_t>(m_size);
    int highestCount = m_highestCount;
    // lowest starts above and highest below every countable value, so the first counted sample
    // replaces both.
    std::int32_t modal = m_modalValue, lowest = m_size, highest = -1, added = 0;
    const auto count1 = [&](std::int32_t value, std::int32_t channel) {
        // As an unsigned number a negative value becomes huge, so this one comparison rejects both
        // ends of the range.
        if (static_cast<std::uint32_t>(value) >= size)
            return;
        const int entry = ++counts[value * channels + channel];
        // The strict comparison leaves the modal value with whichever value reached the highest
        // count first, as noteAdded does.
        if (entry > highestCount) {
            highestCount = entry;
            modal = value;
        }
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
        ++added;
    };
    if (channels == 1) {
        for (std::int32_t i = 0; i < count; ++i)
            count1(std::int32_t(pixels[i]) + shift, 0);
    } else {
        for (std::int32_t i = 0; i < count; ++i)
            for (std::int32_t c = 0; c < channels; ++c)
                count1(std::int32_t(pixels[i * channels + c]) + shift, c);
    }
    // With nothing counted, lowest still equals m_size and must not be merged into the members.
    if (added == 0)
        return;
    m_highestCount = highestCount;
    m_modalValue = modal;
    if (m_lowestValue == -1 || m_lowestValue > lowest)
        m_lowestValue = lowest;
    if (m_highestValue == -1 || m_highestValue < highest)
        m_highestValue = highest;
    m_total += added;
}

// The template body is visible only here, so other sources can link to just these three sample
// types.
template void ValueHistogram::addPixels(const std::uint8_t*, std::int32_t, std::int32_t);
template void ValueHistogram::addPixels(const std::int16_t*, std::int32_t, std::int32_t);
template void ValueHistogram::addPixels(const std::uint16_t*, std::int32_t, std::int32_t);

std::int32_t ValueHistogram::count(std::int32_t value, std::int32_t channel) const {
    if (!hasCounts() || value < 0 || value >= m_size || channel < 0 || channel >= m_channels)
        return 0;
    return m_counts.data()[entryOf(value, channel)];
}

std::int32_t ValueHistogram::averageCount(std::int32_t value) const {
    std::int64_t sum = 0;
    for (std::int32_t c = 0; c < m_channels; ++c)
        sum += count(value, c);
    // Whole-number division: counts of 3, 4 and 4 give 11 / 3 = 3. The divisor is never 0, as
    // m_channels starts at 1 and reset stores only positive numbers.
    return static_cast<std::int32_t>(sum / m_channels);
}

bool ValueHistogram::findPercentileRange(std::int32_t& low, std::int32_t& high, std::int32_t width,
                                         std::int32_t height, std::int32_t offset, double dominantFraction,
                                         double lowFraction, double highFraction) const {
    if (m_size <= 0 || !hasCounts())
        return false;
    // Counts in 64 bits: a 3000 × 3000 image times a fraction stays exact.
    std::vector<std::uint8_t> dominant(static_cast<std::size_t>(m_size), 0);
    // For a 10 × 10 image and a dominantFraction of 0.5 the limit is 50: a value counted 60 times
    // is dominant, one counted exactly 50 times is kept.
    const double limit = std::trunc(width * dominantFraction * height);
    std::int64_t kept = 0;
    for (std::int32_t v = 0; v < m_size; ++v) {
        const std::int32_t c = averageCount(v);
        if (c > limit)
            dominant[static_cast<std::size_t>(v)] = 1;
        else
            kept += c;
    }
    // When no count is left after removing the dominant values, the image area becomes the base
    // and the walk below includes the dominant values again.
    const double base = kept != 0 ? double(kept) : double(width) * double(height);
    const double lowTarget = std::trunc(base * lowFraction);
    const double highTarget = std::trunc(base * highFraction);
    std::int64_t sum = 0;
    bool foundLow = false;
    for (std::int32_t v = 0; v < m_size; ++v) {
        if (kept == 0 || !dominant[static_cast<std::size_t>(v)])
            sum += averageCount(v);
        // The comparison is strict, so a low target of 0 skips the empty values before the first
        // counted one. With counts 60, 20, 20 in that 10 × 10 image, kept is 40; shares of 0.1 and
        // 0.9 give targets 4 and 36, reached at values 1 (sum 20) and 2 (sum 40).
        if (!foundLow && double(sum) > lowTarget) {
            low = v - offset;
            foundLow = true;
        }
        if (double(sum) >= highTarget) {
            high = v - offset;
            // Both targets can be equal; a sum that exactly meets them sets high but not low, and
            // the result is then false.
            return foundLow;
        }
    }
    return false;
}
