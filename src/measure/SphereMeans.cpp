#include "measure/SphereMeans.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/Geometry.h"
#include "image/RegionUtil.h"
#include "image/ZubImage.h"
#include "measure/MeasureROI.h"
#include "records/study/ImageInfo.h"

namespace {

constexpr double kTolerance = 2.220446049250313e-16;

double dot(const dPoint& a, const dPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

/// One usable plane: its geometry, its value conversion and, once made, the prefix sums of its
/// rows (width + 1 per row, the first 0).
struct SphereMeans::Plane {
    const ImageInfo* image = nullptr;
    dPoint origin, row, column;
    double sx = 0, sy = 0;
    int width = 0, height = 0;
    bool suv = false;
    double factor = 1.0;
    std::vector<double> prefix;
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
        if (image->isSuvEnabled() && image->hasImage()) {
            double factor = 1.0;
            plane->suv = MeasureROI::getSuvFactor(*image, factor, image->getPixelImage()->valueFactor());
            plane->factor = plane->suv ? factor : 1.0;
        }
        m_planes.push_back(std::move(plane));
    }
}

SphereMeans::~SphereMeans() = default;

bool SphereMeans::prefixOf(Plane& plane) {
    if (!plane.prefix.empty())
        return true;
    ZubImage* pixels = plane.image->getPixelImage();
    std::vector<double>& values = m_values;
    values.clear();
    double sum = 0, peak = 0;
    // The values of the whole plane by the image's own rule, row by row.
    if (!pixels ||
        !pixels->collectRectangleValues(values, sum, peak, {0, 0, plane.width, plane.height}, 0, {}, 0, 0, 0,
                                        plane.suv, plane.factor) ||
        values.size() != static_cast<std::size_t>(plane.width) * plane.height) {
        m_usable = false;
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(plane.width) + 1;
    plane.prefix.assign(stride * plane.height, 0.0);
    for (int y = 0; y < plane.height; ++y) {
        const double* in = values.data() + static_cast<std::size_t>(y) * plane.width;
        double* out = plane.prefix.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < plane.width; ++x)
            out[x + 1] = out[x] + in[x];
    }
    return true;
}

bool SphereMeans::mean(const dPoint& centre, double radius, double& mean) {
    double sum = 0;
    long long count = 0;
    for (const auto& held : m_planes) {
        Plane& plane = *held;
        const dPoint d = centre - plane.origin;
        const double u = dot(d, plane.row), v = dot(d, plane.column);
        const dPoint foot{plane.origin.x + u * plane.row.x + v * plane.column.x,
                          plane.origin.y + u * plane.row.y + v * plane.column.y,
                          plane.origin.z + u * plane.row.z + v * plane.column.z};
        const double distance = foot.distanceTo(centre);
        if (compareDouble(distance, radius, kTolerance) == 1)
            continue;
        if (std::fabs(plane.sx) < kTolerance || std::fabs(plane.sy) < kTolerance || !plane.image->hasImage())
            return false;
        const double r = std::sqrt(std::max(0.0, radius * radius - distance * distance));
        const double left = (u - r) / plane.sx, top = (v - r) / plane.sy;
        RegionUtil& region = m_region;
        if (!region.makeEllipse(left, top, (u + r) / plane.sx - left, (v + r) / plane.sy - top, 0, {0, 0}))
            continue;
        const platform::gfx::Rect box = region.getBounds();
        const platform::gfx::Rect bounds{std::max(box.left, 0), std::max(box.top, 0),
                                         std::min(box.right, plane.width - 1),
                                         std::min(box.bottom, plane.height - 1)};
        if (bounds.left > bounds.right || bounds.top > bounds.bottom)
            continue;
        if (!prefixOf(plane))
            return false;
        const std::size_t stride = static_cast<std::size_t>(plane.width) + 1;
        // The runs of RegionUtil::forEachRun, with the span list kept from sphere to sphere.
        for (int y = bounds.top; y <= bounds.bottom; ++y) {
            region.rowSpans(y, m_spans);
            const double* rowSums = plane.prefix.data() + static_cast<std::size_t>(y) * stride;
            for (const RegionUtil::Span& span : m_spans) {
                const int from = std::max(span.left, bounds.left);
                const int to = std::min(span.right - 1, bounds.right);
                if (from <= to) {
                    sum += rowSums[to + 1] - rowSums[from];
                    count += to - from + 1;
                }
            }
        }
    }
    if (count == 0)
        return false;
    mean = sum / static_cast<double>(count);
    return true;
}
