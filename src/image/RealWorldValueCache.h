#pragma once

#include <cstdint>
#include <unordered_map>

class ZubImage;

/// The real world means of the pixels one statistics call has asked for, so that overlapping
/// discs compute each pixel once. Pixels without a value are not kept and are asked again.
class RealWorldValueCache {
public:
    explicit RealWorldValueCache(ZubImage* image) : m_image(image) {}

    /// The mean real world value of the pixel's samples; false when it has none.
    bool lookup(double& out, int x, int y);

private:
    ZubImage* m_image;
    std::unordered_map<std::uint64_t, double> m_values;
};
