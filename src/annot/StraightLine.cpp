/*
 * Provides the steps that line annotations share: applying a drag to a copy of the segment,
 * choosing a guide line's style, reading and drawing divisions, and picking the orientation rule
 * on ultrasound images. Nothing is kept between calls. readSplit bounds the count that
 * drawDividedLine later loops over, and the rule lookup returns 0 as soon as a condition is unmet.
 */
#include "annot/StraightLine.h"

#include <algorithm>

#include "annot/Annotation.h"
#include "annot/DrawPrimitives.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace annot {

namespace gfx = platform::gfx;

namespace {

/// The presentation kind that dashes guide lines at the line width.
constexpr int kDashedPresentation = 3;
/// The length of a division tick across the line, in display pixels.
constexpr int kTickLength = 10;
/// The creation kind that makes lines vertical in M-mode regions, and that format.
constexpr int kMModeLineRule = 'I';
constexpr int kMModeFormat = 2;

} // namespace

// The whole code is compared, so callers pass a bare handle kind: 65537, the body of part 1, would
// reach the default and leave the segment unchanged.
LineSegment applyDrag(LineSegment s, int kind, gfx::Point start, gfx::Point current) {
    switch (kind) {
    case 1:
        s.offset(current.x - start.x, current.y - start.y);
        break;
    case 4:
        s.x1 = current.x, s.y1 = current.y;
        break;
    case 5:
        s.x2 = current.x, s.y2 = current.y;
        break;
    default:
        break;
    }
    return s;
}

void drawGuideLine(gfx::Dc* dc, const ImageInfo* image, const LineSegment& segment, gfx::ColorRef color,
                   int lineWidth, int angle, gfx::Point centre) {
    if (image && image->getPresentationKind() == kDashedPresentation) {
        drawDashedLine(dc, segment, color, lineWidth, angle, centre);
    } else {
        drawDottedLine(dc, segment, color, 1, angle, centre);
    }
}

bool isNumberMode(const MeasureLabelFormatter* formatter, const ImageInfo* image,
                  const std::string& typeName) {
    if (!formatter) {
        return false;
    }
    // Without an image the formatter is still asked, with an empty modality.
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    return formatter->getDisplayMode(modality, typeName) == kNumberDisplayMode;
}

int readSplit(IniFile& ini, const std::string& section, int current, const char* owner) {
    const int read = ini.getInt(section, "SPLIT", current);
    // The fallback passes through the clamp too, so a missing key cannot let an out-of-range
    // current value through. A stored 9 becomes 5, and the value is held even when there is no
    // logger to warn.
    const int split = std::clamp(read, 0, kMaxSplit);
    if (split != read) {
        if (LogWriter* log = IniFile::logger())
            log->write(LOG_WARNING,
                       "[" + section + "] SPLIT " + std::to_string(read) + " read as " +
                           std::to_string(split),
                       owner);
    }
    return split;
}

void drawDividedLine(bool antiAlias, gfx::Dc* dc, const LineSegment& view, int split, bool handles,
                     gfx::ColorRef color, int width, int drawType, gfx::ColorRef contrast, int angle,
                     gfx::Point centre) {
    if (split == 0) {
        drawLine(antiAlias, dc, view, handles, color, width, drawType, contrast, 0, angle, centre);
        return;
    }
    PointList pairs = {view.firstEnd(), view.secondEnd()};
    // Split 2 puts ticks at thirds of the line and makes the list six points long: the two ends,
    // then two points for each tick. Dividing by split + 1 keeps ticks off the ends.
    for (int i = 1; i <= split; ++i) {
        const LineSegment tick = view.perpendicularOfLength(view.pointAt(i, split + 1), kTickLength);
        pairs.push_back(tick.firstEnd());
        pairs.push_back(tick.secondEnd());
    }
    drawPolyline(antiAlias, dc, pairs, color, width, drawType, contrast, gfx::PS_SOLID, angle, centre);
    if (handles)
        drawSegmentHandles(dc, view, angle, centre);
}

int ultrasoundLineRule(ImageInfo* image, gfx::Point firstEndPixel) {
    if (!image || !image->isUltrasound())
        return 0;
    const auto* set = dynamic_cast<const Annotation*>(image->getAnnotation(false));
    if (!set)
        return 0;
    const int kind = set->getCreationKind();
    // This kind depends on where the line starts; the two fixed rules below ignore firstEndPixel.
    if (kind == kMModeLineRule)
        return image->getRegionSpatialFormat(firstEndPixel) == kMModeFormat ? kVerticalLineRule : 0;
    return kind == kHorizontalLineRule || kind == kVerticalLineRule ? kind : 0;
}

} // namespace annot
