/*
 * Keeps three points, in stored units, in step with the base annotation through saving, loading,
 * dragging, mirroring and zooming. Subclasses supply two hooks: pointInEffect, which the area test
 * reads, and recentre, which runs after a reflection. Each override also calls the base method,
 * and where the two depend on each other their order matters.
 */
#include "annot/AntThreePoints.h"

#include <vector>

#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;

namespace {

// Indexed like m_points; a respelled key would no longer match saved sections, and its point would
// load as (0, 0).
constexpr const char* kKeys[3] = {"FIRST", "SECOND", "THARD"};
constexpr const char* kAntThreePointsXmlNames[3] = {"first", "second", "thard"};

} // namespace

gfx::Point AntThreePoints::offsetPoint(gfx::Point p, std::int64_t dx, std::int64_t dy) {
    // The sum is taken in 64 bits and then clamped: 2147483647 moved by 5 stays at 2147483647
    // instead of overflowing.
    return {geometry::clampToInt(p.x + dx), geometry::clampToInt(p.y + dy)};
}

void AntThreePoints::copyPoints(const AntThreePoints& source, double dx, double dy) {
    for (int i = 0; i < kPointCount; ++i) {
        m_points[i] = source.m_points[i];
    }
    if (dx != 0 || dy != 0) {
        // Converted once, so all three points get the same rounded shift.
        const gfx::Point delta = toStoredPoint(dx, dy);
        for (gfx::Point& p : m_points) {
            p = offsetPoint(p, delta.x, delta.y);
        }
    }
}

void AntThreePoints::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    for (int i = 0; i < kPointCount; ++i) {
        ini.setPoint(section, kKeys[i], m_points[i]);
    }
}

bool AntThreePoints::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    for (int i = 0; i < kPointCount; ++i) {
        m_points[i] = ini.getPoint(section, kKeys[i], {0, 0});
    }
    return true;
}

void AntThreePoints::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    for (int i = 0; i < kPointCount; ++i) {
        stream.writeXmlPoint(kAntThreePointsXmlNames[i], m_points[i]);
    }
}

bool AntThreePoints::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    const double a = getDisplayRate(image);
    for (gfx::Point& p : m_points) {
        p = scalePoint(p, a);
    }
    return AntObject::beginDrag(image, point, handleCode);
}

void AntThreePoints::mirror(int width) {
    // The points are in stored units, so the image width is scaled to match; the base gets it
    // unscaled.
    const int w = geometry::roundToInt(getScaleRate() * width);
    reflectPointsX(m_points, w);
    recentre();
    clearResultText();
    AntObject::mirror(width);
}

void AntThreePoints::onZoomChanged(ImageInfo* image) {
    // Read before the base call, which updates m_rate. Going from rate 1 to 2 scales (10, 20) to
    // (20, 40); a previous rate of 0 gives no ratio, so the points stay.
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    if (before != 0 && m_rate != before) {
        for (gfx::Point& p : m_points) {
            p = scalePoint(p, m_rate / before);
        }
    }
}

bool AntThreePoints::isInside(const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (int i = 0; i < kPointCount; ++i) {
        if (!isInsidePolygon(pointInEffect(i), polygon)) {
            return false;
        }
    }
    return true;
}
