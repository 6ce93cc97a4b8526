#pragma once

#include <memory>
#include <vector>

#include "core/geometry/dPoint.h"
#include "image/RegionUtil.h"
#include "records/study/ImageInfoList.h"

/// The means of small spheres over an image stack, as the VOI walk of type 0 takes them (the
/// same planes, circles, pixel rule and values), by row prefix sums: each sphere costs its rows,
/// not its voxels. A plane's row sums are made when a sphere first reaches the row.
///
/// The spheres of one sample (centres on one plane, a PEAK pass's unit of work) mostly cut the
/// other planes in circles of the same shape moved by whole pixels; such a shape's runs are
/// worked out once and moved, so that a row costs two reads. A shape with a crossing or a row
/// end too close to a pixel boundary for that move to be safe is worked out for each sphere.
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
    /// Readies the spheres of radius about the points foot + a·row + b·column with |a| <= aReach
    /// and |b| <= bReach: the planes they can cut, and no shapes yet. Without it every plane is
    /// looked at.
    void beginSample(const dPoint& foot, const dPoint& row, const dPoint& column, double aReach,
                     double bReach, double radius);
    /// The mean of the voxels within radius of centre; false when the walk would fail or count
    /// nothing. Once it answers false for a plane it cannot read, usable() turns false.
    bool mean(const dPoint& centre, double radius, double& mean);

private:
    struct Plane;
    struct Shape;
    struct Run {
        int y = 0, left = 0, right = 0; ///< columns left .. right - 1 of row y
    };
    /// The circle's place on one plane as the walk makes it.
    struct Circle {
        double left = 0, top = 0, width = 0, height = 0;
    };

    /// The plane's circle for a sphere about centre: 1 cut, 0 not cut, -1 the walk fails.
    static int circleOn(const Plane& plane, const dPoint& centre, double radius, Circle& circle);
    /// Adds the pixels of the region's runs (moved by dx, dy) inside the plane to sum and count.
    bool addRuns(Plane& plane, const Run* first, const Run* last, int dx, int dy, double& sum,
                 long long& count);
    /// The region's runs over the plane's rows, unclipped, appended to m_runs.
    void appendRuns(const RegionUtil& region);
    /// Whether the ellipse's rows and crossings lie far enough from pixel boundaries that a
    /// move by whole pixels gives the runs the walk would find.
    static bool safeToMove(const Circle& circle);
    const double* rowSums(Plane& plane, int y);

    std::vector<std::unique_ptr<Plane>> m_planes;
    std::vector<Plane*> m_reached; ///< the planes the current sample's spheres can cut
    std::vector<Shape> m_shapes;   ///< one per reached plane, made by the sample's first sphere
    std::vector<Run> m_runs;       ///< the runs of every shape of the sample
    std::vector<double> m_values;  ///< one row's values while its sums are made
    RegionUtil m_region;           ///< the circle of the sphere on the plane at hand
    std::vector<RegionUtil::Span> m_spans;
    const ImageInfoList* m_images;
    bool m_usable = true;
};
