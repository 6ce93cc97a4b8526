/*
 * Builds a figure from two pairs of points, an inner and an outer width, and a midline that the
 * measurement is taken across. Creation has two steps, both run by the shared pair code; when step
 * 0 ends, the midline is recomputed from the inner pair. Measuring hands the midline and both
 * pairs to MeasureEvansIdx, and drawing adds the label once the outer pair is there.
 */
#include "annotclin/AntEvansIdx.h"

#include <algorithm>
#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureEvansIdx.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

/// The marker keys of inner left, inner right, outer left and outer right.
constexpr const char* const kAntEvansIdxMarkerKeys[4][2] = {{"ILEFT_START", "ILEFT_END"},
                                                            {"IRIGHT_START", "IRIGHT_END"},
                                                            {"OLEFT_START", "OLEFT_END"},
                                                            {"ORIGHT_START", "ORIGHT_END"}};
constexpr const char* const kAntEvansIdxMarkerNames[4] = {"inner1", "inner2", "outer1", "outer2"};

} // namespace

AntEvansIdx::AntEvansIdx() = default;
AntEvansIdx::~AntEvansIdx() = default;

// May be null: this hands over the held result and does not create one.
MeasureResult* AntEvansIdx::currentResult() const {
    return m_result.get();
}

void AntEvansIdx::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    saveMarkers(ini, section, kAntEvansIdxMarkerKeys);
}

// The marker lines are read only after the base fields have loaded; if those fail, the midline and
// pairs stay as they were.
bool AntEvansIdx::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    loadMarkers(ini, section, kAntEvansIdxMarkerKeys);
    return true;
}

void AntEvansIdx::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    writeXmlMarkers(stream, kAntEvansIdxMarkerNames);
}

LineSegment AntEvansIdx::midlineThroughInner(ImageInfo* image) const {
    if (!image) {
        return m_centre;
    }
    // The image height is brought to stored units with the scale rate, because the pair's
    // coordinates are in those units.
    const int h = geometry::roundToInt(image->getImageSize(false).cy * getScaleRate());
    // Half the horizontal extent, cut to a whole number. For x from 100 to 140 it is 20, so both
    // ends start at x = 120; for 10 to 15 it is 2, giving 12 at the top and 13 at the bottom.
    const int k = (m_first.x2 - m_first.x1) / 2;
    const DoublePoint about{(double(m_first.x1) + m_first.x2) / 2, (double(m_first.y1) + m_first.y2) / 2};
    // Turning against the image's rotation makes the line upright on screen. A rotation of 90
    // gives 270, or 450 on a mirrored image, where the sense of turning is reversed.
    const double turn = image->isMirrored() ? 360 + image->getRotation() : 360 - image->getRotation();
    const DoublePoint top = rotateDoublePoint({double(m_first.x1) + k, 0}, about, turn);
    const DoublePoint bottom = rotateDoublePoint({double(m_first.x2) - k, double(h)}, about, turn);
    return LineSegment(geometry::truncateToInt(top.x), geometry::truncateToInt(top.y),
                       geometry::truncateToInt(bottom.x), geometry::truncateToInt(bottom.y));
}

void AntEvansIdx::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    beginPairStep(image, point, step);
}

int AntEvansIdx::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    const int result = endPairStep(image, point, step);
    // This comes after endPairStep, which takes the final point of the inner width.
    if (step == 0) {
        m_centre = midlineThroughInner(image);
    }
    return result;
}

MeasureResult* AntEvansIdx::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureEvansIdx& result) {
        // Without an image nothing is measured.
        if (image) {
            result.measure(*image, getSegment(int(kCentrePart)), getSegment(int(kFirstPairPart)),
                           getSegment(int(kSecondPairPart)), getScaleRate());
        }
    });
}

void AntEvansIdx::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                       bool handles, int resultMode, int step) {
    if (!dc) {
        return;
    }
    const gfx::ColorRef contrast = getContrastColor();
    const TickPairs drawn =
        drawTickPairs(antiAlias, dc, image, handles, step, {m_color, contrast, m_color, contrast});
    if (handles) {
        drawHandles(dc, drawn.handles, drawn.angle, drawn.centre);
    }
    if (drawn.secondDrawn) {
        // Below the lower of the two widths, at the outer width's middle.
        const LineSegment inner = getSegment(int(kFirstPairPart));
        const LineSegment outer = getSegment(int(kSecondPairPart));
        // Y grows downwards, so the largest y is the lowest point: ends at 200, 204, 230 and 226
        // put the label at 230.
        const gfx::Point anchor{outer.getCenter().x, std::max({inner.y1, inner.y2, outer.y1, outer.y2})};
        drawResultForPoint(dc, image, resultMode, formatter, anchor, handles, true, kPlainResult);
    }
}
