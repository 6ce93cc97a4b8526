/*
 * Keeps one mean per pixel under a 64-bit key.
 */
#include "image/RealWorldValueCache.h"

#include "image/ZubImage.h"

bool RealWorldValueCache::lookup(double& out, int x, int y) {
    // Casting through uint32 stops a negative y from overwriting x's half with sign bits.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y);
    if (const auto found = m_values.find(key); found != m_values.end()) {
        out = found->second;
        return true;
    }
    double value = 0;
    if (!m_image || !m_image->realWorldMean(value, x, y))
        return false;
    m_values.emplace(key, value);
    out = value;
    return true;
}
