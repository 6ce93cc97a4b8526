#pragma once

// The code the straight-line kinds share, the line annotations and the echo lines of the
// clinical kinds alike: the line in effect during a drag, SPLIT with its click cycle and ticks,
// the ultrasound creation rule, guide lines, the running-number test and the lazily measured
// result.

#include <memory>
#include <string>

#include "core/geometry/LineSegment.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"

class ImageInfo;
class IniFile;
class MeasureLabelFormatter;
namespace platform::gfx {
class Dc;
}

namespace annot {

/// The formatter's display mode that shows running numbers instead of results.
constexpr int kNumberDisplayMode = 4;

/// The segment with a drag applied: moved by (current − start) for a body drag, with its first
/// or second end at the current point for an end drag; unchanged for any other kind.
LineSegment applyDrag(LineSegment segment, int kind, platform::gfx::Point start,
                      platform::gfx::Point current);

/// A connector or guide line: dashed at the line width under presentation kind 3, else dotted
/// and one pixel wide.
void drawGuideLine(platform::gfx::Dc* dc, const ImageInfo* image, const LineSegment& segment,
                   platform::gfx::ColorRef color, int lineWidth, int angle, platform::gfx::Point centre);

/// Whether a formatter is given and shows only running numbers for the kind on the image.
bool isNumberMode(const MeasureLabelFormatter* formatter, const ImageInfo* image,
                  const std::string& typeName);

/// The most division points a click reaches; a file's SPLIT is held to 0..kMaxSplit.
constexpr int kMaxSplit = 5;

/// SPLIT read from a section (current when missing), held to 0..kMaxSplit with a warning line:
/// a count outside the click cycle would divide by zero (-1) or draw ticks for ever.
int readSplit(IniFile& ini, const std::string& section, int current, const char* owner);
/// The SPLIT a click on the line gives: the next one, after kMaxSplit 0.
constexpr int nextSplit(int split) {
    return split + 1 > kMaxSplit ? 0 : split + 1;
}
/// A view line divided by SPLIT inner points: plain with SPLIT 0, else with a tick across it at
/// each division point, counted from the second end, and the end handles when wanted.
void drawDividedLine(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& view, int split, bool handles,
                     platform::gfx::ColorRef color, int width, int drawType, platform::gfx::ColorRef contrast,
                     int angle, platform::gfx::Point centre);

/// The ultrasound creation rule of the straight-line kinds, from the set's creation kind: 'J'
/// (the line stays horizontal) and 'K' (vertical) as they are, 'I' vertical when the first end
/// (image pixels) lies in an M-mode region; 0, a free line, otherwise and on other images.
int ultrasoundLineRule(ImageInfo* image, platform::gfx::Point firstEndPixel);
/// The creation kind of ultrasound lines that stay horizontal, and vertical.
constexpr int kHorizontalLineRule = 'J';
constexpr int kVerticalLineRule = 'K';

/// The kind's result, made on first use and measured again whenever it is not current.
template <typename Result, typename Measure>
Result* measuredResult(std::unique_ptr<Result>& result, Measure measure) {
    if (!result) {
        result = std::make_unique<Result>();
    }
    if (!result->isValid()) {
        measure(*result);
    }
    return result.get();
}

/// Marks a result made by measuredResult out of date, when there is one.
template <typename Result> void invalidateResult(const std::unique_ptr<Result>& result) {
    if (result) {
        result->invalidate();
    }
}

} // namespace annot
