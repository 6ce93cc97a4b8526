/*
 * Adds measurement to a plain line in two forms: a length that can be split into equal parts, and
 * an angle to the screen horizontal. Both create their result object on first request and keep it
 * until clearResultText invalidates it, so repeated drawing does not measure again. drawMeasured
 * does the shared work and calls back with the line in view coordinates, and each class supplies
 * only the way its line is drawn.
 */
#include "annot/AntDistance.h"

#include <algorithm>

#include "annot/DrawPrimitives.h"
#include "annot/StraightLine.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureDistance.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

// INI key of the division count.
constexpr const char* kSplitKey = "SPLIT";
/// The screen horizontal the angle is taken against.
const LineSegment kHorizontal(0, 0, 100, 0);

} // namespace

// The distance.

AntDistance::AntDistance() = default;
AntDistance::~AntDistance() = default;

// The cached result is not taken over; only the line and its division count are.
void AntDistance::copy(const AntDistance& source, double factor, double dx, double dy) {
    AntLine::copy(source, factor, dx, dy);
    m_split = source.m_split;
}

void AntDistance::setSplit(int split) {
    // Out-of-range values are pulled to the nearest limit: -1 becomes 0 and 9 becomes kMaxSplit.
    m_split = std::clamp(split, 0, kMaxSplit);
}

void AntDistance::saveIni(IniFile& ini, const std::string& section) const {
    AntLine::saveIni(ini, section);
    ini.setInt(section, kSplitKey, m_split);
}

bool AntDistance::loadIni(IniFile& ini, const std::string& section) {
    if (!AntLine::loadIni(ini, section))
        return false;
    m_split = annot::readSplit(ini, section, m_split, "AntDistance");
    return true;
}

void AntDistance::writeXml(ZubStream& stream) const {
    AntLine::writeXml(stream);
    // An undivided line writes no split element, whereas the INI section holds the key even for 0.
    if (m_split > 0)
        stream.writeXmlInt("split", m_split);
}

bool AntDistance::hitResultText(ImageInfo* image, gfx::Point point) {
    // Each end on its own: on a mirrored image a mapped box would reflect the line's slope.
    const LineSegment inEffect = getLine();
    const LineSegment line(toZoomPoint(image, inEffect.firstEnd()), toZoomPoint(image, inEffect.secondEnd()));
    // Off the line, the click goes on to the base class, which may still find the text.
    if (line.hitTest(point, kHitTolerance) == 0)
        return AntObject::hitResultText(image, point);
    // The result was measured with the old count, so it must be dropped for the new part length to
    // appear.
    m_split = annot::nextSplit(m_split);
    clearResultText();
    return true;
}

bool AntDistance::snapPoint(gfx::Point&) const {
    return false;
}

void AntDistance::clearResultText() {
    AntObject::clearResultText();
    // The object is invalidated rather than destroyed, so a pointer from getMeasureResult stays
    // usable. It is null until the first request.
    if (m_result)
        m_result->invalidate();
}

MeasureResult* AntDistance::getMeasureResult(ImageInfo* image, int) {
    if (!m_result)
        m_result = std::make_unique<MeasureDistance>();
    // Without an image nothing is measured, and the caller gets the result in whatever state it
    // is, possibly not valid.
    if (!m_result->isValid() && image)
        m_result->measureLine(*image, getLine(), getScaleRate(), m_split);
    return m_result.get();
}

double AntDistance::measureLength(const ImageInfo& image) const {
    const double sx = image.getPixelSpacingX(false), sy = image.getPixelSpacingY(false);
    const LineSegment line = getLine();
    // One missing spacing makes both unusable, so the length falls back to pixels. A horizontal
    // line of 200 at spacing 0.5 and scale rate 2 gives 200 × 0.5 / 2 = 50.
    const double length = sx != 0 && sy != 0 ? line.getLength(sx, sy) : line.getLength();
    return length / getScaleRate();
}

void AntDistance::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                       bool handles, int resultMode, int) {
    // The lambda runs inside drawMeasured and captures by reference, so it must not be kept beyond
    // this call.
    drawMeasured(dc, image, formatter, handles, resultMode,
                 [&](const LineSegment& view, int angle, gfx::Point c) {
                     annot::drawDividedLine(antiAlias, dc, view, m_split, handles, m_color,
                                            getLineWidth(image), m_drawType, getContrastColor(), angle, c);
                 });
}

// The horizontal angle.

AntHorizonAngle::AntHorizonAngle() = default;
AntHorizonAngle::~AntHorizonAngle() = default;

void AntHorizonAngle::copy(const AntHorizonAngle& source, double factor, double dx, double dy) {
    AntLine::copy(source, factor, dx, dy);
}

// Leaves the point as it is: this line offers nothing to snap to.
bool AntHorizonAngle::snapPoint(gfx::Point&) const {
    return false;
}

void AntHorizonAngle::clearResultText() {
    AntObject::clearResultText();
    if (m_result)
        m_result->invalidate();
}

MeasureResult* AntHorizonAngle::getMeasureResult(ImageInfo* image, int) {
    if (!m_result)
        m_result = std::make_unique<MeasureAngle>();
    if (!m_result->isValid()) {
        // The angle seen on screen, after the image's turn and flip.
        int angle = 0;
        gfx::Point centre;
        // The cached angle belongs to the view it was measured in and is reused until
        // clearResultText is called.
        m_result->measure(kHorizontal, viewLine(image, angle, centre), false);
        if (image)
            m_result->setModality(image->getAttribute(ImageAttribute::Modality));
    }
    return m_result.get();
}

void AntHorizonAngle::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                           int, bool handles, int resultMode, int) {
    // The plain line is drawn undivided; otherwise the path matches that of AntDistance.
    drawMeasured(dc, image, formatter, handles, resultMode,
                 [&](const LineSegment& view, int angle, gfx::Point c) {
                     drawLine(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType,
                              getContrastColor(), 0, angle, c);
                 });
}
