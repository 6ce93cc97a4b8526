/*
 * Builds three lines in creation steps 0 to 2, the anterior, central and posterior ones, and
 * measures and draws them. Each step begins, drags and ends its own line, and the object is
 * complete when step 2 ends with a usable line. The measured values live in m_result and the label
 * text in the base; clearResultText drops both, and has to follow a change of a line's shape. The
 * number in the tags comes from the formatter, which counts on with every object drawn.
 */
#include "annotclin/AntVertebral.h"

#include <cstdio>
#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureVertebral.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

/// The keys of line n, from 1, and its XML elements.
constexpr const char* kAntVertebralStartKey = "%d:START";
constexpr const char* kAntVertebralEndKey = "%d:END";
constexpr const char* kStartElement = "s%d";
constexpr const char* kEndElement = "e%d";
// Indexed by line, so the order must stay that of setLines: anterior, central, posterior.
constexpr const char kLetters[3] = {'A', 'C', 'P'};
/// The tags stand right-aligned, vertically centred at the line's midpoint.
constexpr int kTagAnchor = kAnchorRight | kAnchorMiddle;

} // namespace

AntVertebral::AntVertebral() : Cloneable(3, false, false) {}
AntVertebral::~AntVertebral() = default;

void AntVertebral::copy(const AntVertebral& source, double factor, double dx, double dy) {
    copyLines(source, factor, dx, dy);
}

void AntVertebral::setLines(const LineSegment& anterior, const LineSegment& central,
                            const LineSegment& posterior, double zoom) {
    m_lines = {anterior, central, posterior};
    // The lines are taken unscaled, and zoom becomes the rate stored with them.
    m_rate = zoom;
}

std::string AntVertebral::tagOf(int part, int number) {
    char tag[24];
    // A part outside 0..2 falls back to 'A'; part 1 with number 3 gives "C3". A letter, the
    // longest int with its sign and the end mark take 13 bytes, so 24 are enough.
    std::snprintf(tag, sizeof tag, "%c%d", kLetters[part < 0 || part > 2 ? 0 : part], number);
    return tag;
}

bool AntVertebral::transform(double, double, double) {
    // Refuses every turn and shift, so the lines change only through creation, setLines, copying,
    // loading, mirroring or dragging.
    return false;
}

bool AntVertebral::isInside(const gfx::Rect&) const {
    // No area ever counts as holding this object.
    return false;
}

// Stored forms.

void AntVertebral::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    saveLines(ini, section, kAntVertebralStartKey, kAntVertebralEndKey);
}

bool AntVertebral::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section)) {
        return false;
    }
    // Only the base keys decide success; whatever loadLines finds, the call returns true.
    loadLines(ini, section, kAntVertebralStartKey, kAntVertebralEndKey);
    return true;
}

void AntVertebral::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    writeXmlLines(stream, kStartElement, kEndElement);
}

// Creation and editing.

void AntVertebral::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    onZoomChanged(image);
    // A step without a line is ignored. Otherwise both ends start on the click, a zero length that
    // endCreateStep refuses if the pointer never moves.
    if (LineSegment* line = stepLine(step)) {
        *line = LineSegment(point, point);
    }
}

void AntVertebral::dragCreate(ImageInfo*, gfx::Point point, int step) {
    LineSegment* line = stepLine(step);
    if (!line) {
        return;
    }
    line->x2 = point.x, line->y2 = point.y;
    // The measurement needs all three lines, so it is dropped only while the last one is being
    // drawn.
    if (step == 2) {
        clearResultText();
    }
}

int AntVertebral::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    LineSegment* line = stepLine(step);
    if (!line) {
        return 0;
    }
    dragCreate(image, point, step);
    // The ends are compared after divideByRate, so a line whose ends coincide there is refused
    // with 0, even if they differ as drawn.
    if (divideByRate(line->firstEnd()) == divideByRate(line->secondEnd())) {
        return 0;
    }
    // Steps 0 and 1 ask for the next line; step 2 completes the object.
    if (step < 2) {
        return 1;
    }
    clearResultText();
    return 2;
}

void AntVertebral::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    // Moving one end changes what is measured. Other drags keep the result.
    if (kind == handle::kFirstEnd || kind == handle::kSecondEnd) {
        clearResultText();
    }
}

bool AntVertebral::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // The three lines are read with the drag applied before any is stored, and before the base
    // ends the drag.
    m_lines = {getLine(0), getLine(1), getLine(2)};
    return AntObject::endDrag(image, point);
}

int AntVertebral::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    // The lines are asked first; the base gets its turn only when none is hit, and with step -1
    // instead of the caller's.
    if (const int code = hitTestLines(image, point, getLineCount(), true)) {
        return code;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Measuring and drawing.

void AntVertebral::clearResultText() {
    AntObject::clearResultText();
    // Text and measured values go together, so neither can outlive the lines it was made from.
    invalidateResult(m_result);
}

MeasureResult* AntVertebral::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureVertebral& result) {
        // Without an image nothing is measured.
        if (image) {
            result.measure(*image, getSegment(0), getSegment(1), getSegment(2), getScaleRate());
        }
    });
}

void AntVertebral::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                        bool handles, int, int) {
    if (!dc) {
        return;
    }
    if (formatter) {
        // Counted once per object and before the lines, so all three tags share a number: a
        // counter at 2 gives A3, C3 and P3. A call without a device has returned by then and uses
        // up no number.
        ++formatter->labelNumber;
    }
    const gfx::LOGFONT* font = getFont(image);
    const int width = getLineWidth(image);
    for (int i = 0; i < 3; ++i) {
        const LineSegment line = getSegment(i);
        // During creation later lines may not exist yet. They are skipped with their tags, while i
        // still gives the others their right letter.
        if (!line.isValid()) {
            continue;
        }
        // Turned with the image, as every other kind; the tags stay upright.
        const LineSegment view = viewLine(image, i);
        drawLine(antiAlias, dc, view, handles, m_color, width, m_drawType, getContrastColor(), 0, 0, {});
        // The number comes from the formatter, so without one the lines are drawn untagged.
        if (formatter) {
            drawText(true, dc, view.getCenter(), font, tagOf(i, formatter->labelNumber), kTagAnchor, handles,
                     m_color, m_drawType, getContrastColor(), 0, {});
        }
    }
}
