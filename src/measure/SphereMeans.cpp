#include "measure/SphereMeans.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/Geometry.h"
#include "image/RegionUtil.h"
#include "image/ZubImage.h"
#include "measure/MeasureROI.h"
#include "records/study/ImageInfo.h"

namespace {

constexpr double kSphereMeansTolerance = 2.220446049250313e-16;
/// Rows whose sums are made together: a sphere reaches a band of rows, not the whole plane.
constexpr int kBand = 32;
/// How far (pixels) a sphere's circle may sit from the shape's circle moved by whole pixels
/// and still take its runs; the walk's own rounding is some 1e-12.
constexpr double kSameCircle = 1e-9;
/// How close (pixels) a crossing may come to a pixel boundary in a shape that is moved.
constexpr double kCrossingMargin = 1e-5;
/// How close (relative) a row may come to the top or bottom of the circle in a moved shape:
/// there a crossing moves fast with the row.
constexpr double kRowMargin = 1e-4;
/// Wider ellipses than this (in the ratio of their axes) are not moved.
constexpr double kMovableAspect = 20;

double sphereMeansDot(const dPoint& a, const dPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double length(const dPoint& a) {
    return std::sqrt(sphereMeansDot(a, a));
}

/// Distance from v to the nearest whole number.
double offWhole(double v) {
    return std::fabs(v - std::round(v));
}

} // namespace

/// One usable plane: its geometry, its value conversion and the prefix sums of the rows made so
/// far (width + 1 per row, the first 0).
struct SphereMeans::Plane {
    const ImageInfo* image = nullptr;
    dPoint origin, row, column;
    double sx = 0, sy = 0;
    int width = 0, height = 0;
    bool suv = false;
    double factor = 1.0;
    /// Left unset until a band is made, so that rows no sphere reaches take no memory.
    std::unique_ptr<double[]> prefix;
    std::vector<char> bandMade;

    /// v minus its parts along the row and column directions: the walk's centre-to-foot vector.
    dPoint offPlane(const dPoint& v) const {
        const double u = sphereMeansDot(v, row), w = sphereMeansDot(v, column);
        return {v.x - u * row.x - w * column.x, v.y - u * row.y - w * column.y,
                v.z - u * row.z - w * column.z};
    }
};

/// The runs of one reached plane's circle for the sample's first sphere that cut it, and where
/// that circle was.
struct SphereMeans::Shape {
    enum State { kNone, kMovable, kFixed };
    State state = kNone;
    Circle circle;
    std::size_t first = 0, last = 0; ///< its runs in m_runs
};

SphereMeans::SphereMeans(const ImageInfoList& images) : m_images(&images) {
    for (const ImageInfo* image : images) {
        if (!image->hasImagePosition() || !image->hasOrientation())
            continue;
        auto plane = std::make_unique<Plane>();
        plane->image = image;
        plane->origin = image->getImagePosition(true);
        plane->row = image->getRowDirection();
        plane->column = image->getColumnDirection();
        plane->sx = image->getPixelSpacingX(true);
        plane->sy = image->getPixelSpacingY(true);
        if (const ZubImage* pixels = image->getPixelImage()) {
            if (pixels->samplesPerPixel() != 1 || !pixels->realWorldMappings().empty())
                m_usable = false;
            plane->width = pixels->width();
            plane->height = pixels->height();
        }
        if (image->showsSuv() && image->hasImage()) {
            double factor = 1.0;
            plane->suv = MeasureROI::getSuvFactor(*image, factor, image->getPixelImage()->valueFactor());
            plane->factor = plane->suv ? factor : 1.0;
        }
        m_planes.push_back(std::move(plane));
    }
    for (const auto& plane : m_planes)
        m_reached.push_back(plane.get());
    m_shapes.assign(m_reached.size(), {});
}

SphereMeans::~SphereMeans() = default;

void SphereMeans::beginSample(const dPoint& foot, const dPoint& row, const dPoint& column, double aReach,
                              double bReach, double radius) {
    m_reached.clear();
    m_runs.clear();
    // The centre-to-foot vector of a plane is linear in the centre, so over the sample it stays
    // within the reaches' images of the foot's: a plane farther than the radius from every
    // sphere centre drops out. The slack covers rounding, far above it and far below a voxel.
    const double slack = 1e-9 * (1 + radius);
    for (const auto& held : m_planes) {
        const Plane& plane = *held;
        const double nearest = length(plane.offPlane(foot - plane.origin)) -
                               aReach * length(plane.offPlane(row)) - bReach * length(plane.offPlane(column));
        if (nearest <= radius + slack)
            m_reached.push_back(held.get());
    }
    m_shapes.assign(m_reached.size(), {});
}

int SphereMeans::circleOn(const Plane& plane, const dPoint& centre, double radius, Circle& circle) {
    // The walk of MeasureVOI::analyze, step for step, so that the same pixels are taken.
    const dPoint d = centre - plane.origin;
    const double u = sphereMeansDot(d, plane.row), v = sphereMeansDot(d, plane.column);
    const dPoint foot{plane.origin.x + u * plane.row.x + v * plane.column.x,
                      plane.origin.y + u * plane.row.y + v * plane.column.y,
                      plane.origin.z + u * plane.row.z + v * plane.column.z};
    const double distance = foot.distanceTo(centre);
    if (compareDouble(distance, radius, kSphereMeansTolerance) == 1)
        return 0;
    if (std::fabs(plane.sx) < kSphereMeansTolerance || std::fabs(plane.sy) < kSphereMeansTolerance ||
        !plane.image->hasImage())
        return -1;
    const double r = std::sqrt(std::max(0.0, radius * radius - distance * distance));
    circle.left = (u - r) / plane.sx;
    circle.top = (v - r) / plane.sy;
    circle.width = (u + r) / plane.sx - circle.left;
    circle.height = (v + r) / plane.sy - circle.top;
    return 1;
}

bool SphereMeans::safeToMove(const Circle& circle) {
    const double a = std::fabs(circle.width) / 2, b = std::fabs(circle.height) / 2;
    if (!(a > 0) || !(b > 0) || a > kMovableAspect * b || b > kMovableAspect * a)
        return false;
    const double cx = circle.left + circle.width / 2, cy = circle.top + circle.height / 2;
    for (double y = std::floor(cy - b) - 1; y <= std::ceil(cy + b) + 1; ++y) {
        const double t = (y - cy) / b;
        const double inside = 1 - t * t;
        if (std::fabs(inside) < kRowMargin)
            return false;
        if (inside < 0)
            continue;
        const double w = a * std::sqrt(inside);
        if (offWhole(cx - w) < kCrossingMargin || offWhole(cx + w) < kCrossingMargin)
            return false;
    }
    return true;
}

void SphereMeans::appendRuns(const RegionUtil& region) {
    const platform::gfx::Rect box = region.getBounds();
    for (int y = box.top; y <= box.bottom; ++y) {
        region.rowSpans(y, m_spans);
        for (const RegionUtil::Span& span : m_spans)
            m_runs.push_back({y, span.left, span.right});
    }
}

const double* SphereMeans::rowSums(Plane& plane, int y) {
    const std::size_t stride = static_cast<std::size_t>(plane.width) + 1;
    if (!plane.prefix) {
        plane.prefix.reset(new double[stride * plane.height]);
        plane.bandMade.assign((plane.height + kBand - 1) / kBand, 0);
    }
    const int band = y / kBand;
    if (!plane.bandMade[band]) {
        // The band's values by the image's own rule; a band of the last row alone takes the
        // row above too, since the rectangle walk wants two rows.
        const int top = std::max(0, std::min(band * kBand, plane.height - 2));
        const int bottom = std::min(plane.height, (band + 1) * kBand);
        ZubImage* pixels = plane.image->getPixelImage();
        double sum = 0, peak = 0;
        m_values.clear();
        if (!pixels ||
            !pixels->collectRectangleValues(m_values, sum, peak, {0, top, plane.width, bottom}, 0, {}, 0, 0,
                                            0, plane.suv, plane.factor) ||
            m_values.size() != static_cast<std::size_t>(plane.width) * (bottom - top)) {
            m_usable = false;
            return nullptr;
        }
        for (int row = top; row < bottom; ++row) {
            const double* in = m_values.data() + static_cast<std::size_t>(row - top) * plane.width;
            double* out = plane.prefix.get() + static_cast<std::size_t>(row) * stride;
            out[0] = 0;
            for (int x = 0; x < plane.width; ++x)
                out[x + 1] = out[x] + in[x];
        }
        plane.bandMade[band] = 1;
    }
    return plane.prefix.get() + static_cast<std::size_t>(y) * stride;
}

bool SphereMeans::addRuns(Plane& plane, const Run* first, const Run* last, int dx, int dy, double& sum,
                          long long& count) {
    // As RegionUtil::forEachRun inside the image's bounds: rows top to bottom, runs left to right.
    for (const Run* run = first; run != last; ++run) {
        const int y = run->y + dy;
        if (y < 0 || y >= plane.height)
            continue;
        const int from = std::max(run->left + dx, 0);
        const int to = std::min(run->right - 1 + dx, plane.width - 1);
        if (from > to)
            continue;
        const double* sums = rowSums(plane, y);
        if (!sums)
            return false;
        sum += sums[to + 1] - sums[from];
        count += to - from + 1;
    }
    return true;
}

bool SphereMeans::mean(const dPoint& centre, double radius, double& mean) {
    double sum = 0;
    long long count = 0;
    for (std::size_t k = 0; k < m_reached.size(); ++k) {
        Plane& plane = *m_reached[k];
        Circle circle;
        const int cut = circleOn(plane, centre, radius, circle);
        if (cut == 0)
            continue;
        if (cut < 0)
            return false;
        Shape& shape = m_shapes[k];
        if (shape.state == Shape::kMovable) {
            const double dx = circle.left + circle.width / 2 - (shape.circle.left + shape.circle.width / 2);
            const double dy = circle.top + circle.height / 2 - (shape.circle.top + shape.circle.height / 2);
            if (offWhole(dx) < kSameCircle && offWhole(dy) < kSameCircle &&
                std::fabs(circle.width - shape.circle.width) < kSameCircle &&
                std::fabs(circle.height - shape.circle.height) < kSameCircle) {
                if (!addRuns(plane, m_runs.data() + shape.first, m_runs.data() + shape.last,
                             static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)), sum,
                             count))
                    return false;
                continue;
            }
        }
        RegionUtil& region = m_region;
        if (!region.makeEllipse(circle.left, circle.top, circle.width, circle.height, 0, {0, 0}))
            continue;
        if (shape.state == Shape::kNone) {
            // The sample's first sphere on this plane sets the shape the others move.
            shape.state = safeToMove(circle) ? Shape::kMovable : Shape::kFixed;
            shape.circle = circle;
            shape.first = m_runs.size();
            appendRuns(region);
            shape.last = m_runs.size();
            if (!addRuns(plane, m_runs.data() + shape.first, m_runs.data() + shape.last, 0, 0, sum, count))
                return false;
            continue;
        }
        const std::size_t first = m_runs.size();
        appendRuns(region);
        const bool added =
            addRuns(plane, m_runs.data() + first, m_runs.data() + m_runs.size(), 0, 0, sum, count);
        m_runs.resize(first);
        if (!added)
            return false;
    }
    if (count == 0)
        return false;
    mean = sum / static_cast<double>(count);
    return true;
}
