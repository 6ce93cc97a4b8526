#pragma once

#include <memory>
#include <vector>

#include "core/geometry/dPoint.h"
#include "image/RegionUtil.h"
#include "records/study/ImageInfoList.h"

/// The means of small spheres over an image stack, as the VOI walk of type 0 takes them (the
/// same planes, circles, pixel rule and values), by row prefix sums: each sphere costs its rows,
/// not its voxels. A plane's sums are made when a sphere first cuts it.
///
/// It serves plain monochrome planes; a stack with a colour plane, a plane with real world value
/// mappings or a plane whose values cannot be read is not usable, and the caller walks instead.
class SphereMeans {
public:
    explicit SphereMeans(const ImageInfoList& images);
    /// Whether it was made for this list.
    bool serves(const ImageInfoList& images) const { return &images == m_images; }
    ~SphereMeans();
    SphereMeans(const SphereMeans&) = delete;
    SphereMeans& operator=(const SphereMeans&) = delete;

    bool usable() const { return m_usable; }
    /// The mean of the voxels within radius of centre; false when the walk would fail or count
    /// nothing. Once it answers false for a plane it cannot read, usable() turns false.
    bool mean(const dPoint& centre, double radius, double& mean);

private:
    struct Plane;
    bool prefixOf(Plane& plane);

    std::vector<std::unique_ptr<Plane>> m_planes;
    std::vector<double> m_values; ///< one plane's values while its sums are made
    RegionUtil m_region;          ///< the circle of the sphere on the plane at hand
    std::vector<RegionUtil::Span> m_spans;
    const ImageInfoList* m_images;
    bool m_usable = true;
};
