/*
 * Holds a fixed number of lines in stored units and gives them common storage, editing and hit
 * testing. A drag leaves m_lines alone: getLine lays it over the dragged line on each call, and
 * the hit and containment tests read lines through it. Saving and export read m_lines directly, so
 * they see a drag only once it has been written back. A zoom change or the start of a drag
 * rescales the stored lines.
 */
#include "annotclin/AntLineSet.h"

#include <cstdio>
#include <string>

#include "annot/AntKindSupport.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;

namespace {

// The format must hold exactly one int conversion: "P%d" with 2 gives "P2". Keys longer than 31
// characters are cut off.
std::string antLineSetNumbered(const char* format, int n) {
    char key[32];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

} // namespace

AntLineSet::AntLineSet(int count, bool fixedEndDrag, bool stopAtEmpty)
    : m_lines(static_cast<std::size_t>(count)), m_fixedEndDrag(fixedEndDrag), m_stopAtEmpty(stopAtEmpty) {}

LineSegment AntLineSet::getLine(int part) const {
    if (part < 0 || part >= getLineCount()) {
        return {};
    }
    const LineSegment& stored = m_lines[static_cast<std::size_t>(part)];
    // Kind 0 means no drag is under way; otherwise the part packed into the code names the one
    // line that differs from its stored form.
    if (m_dragKind == 0 || int(handlePart(m_dragKind)) != part) {
        return stored;
    }
    return annot::applyDrag(stored, handleKind(m_dragKind), m_dragSegment.firstEnd(),
                            m_dragSegment.secondEnd());
}

LineSegment* AntLineSet::stepLine(int step) {
    return step >= 0 && step < getLineCount() ? &m_lines[static_cast<std::size_t>(step)] : nullptr;
}

// The factor reaches only the base fields; the lines are taken over unscaled and then shifted.
void AntLineSet::copyLines(const AntLineSet& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_lines = source.m_lines;
    if (dx != 0 || dy != 0) {
        const gfx::Point delta = toStoredPoint(dx, dy);
        for (LineSegment& s : m_lines) {
            s.offsetBy(delta);
        }
    }
}

// Stored forms.

void AntLineSet::saveLines(IniFile& ini, const std::string& section, const char* startFormat,
                           const char* endFormat) const {
    for (int n = 1; n <= getLineCount(); ++n) {
        ini.setPoint(section, antLineSetNumbered(startFormat, n), m_lines[n - 1].firstEnd());
        ini.setPoint(section, antLineSetNumbered(endFormat, n), m_lines[n - 1].secondEnd());
    }
}

void AntLineSet::loadLines(IniFile& ini, const std::string& section, const char* startFormat,
                           const char* endFormat) {
    // The line count comes from the constructor, not from the file. A missing key reads as (0, 0),
    // so a line with both keys missing has no length.
    for (int n = 1; n <= getLineCount(); ++n) {
        m_lines[n - 1] = LineSegment(ini.getPoint(section, antLineSetNumbered(startFormat, n), {0, 0}),
                                     ini.getPoint(section, antLineSetNumbered(endFormat, n), {0, 0}));
    }
}

void AntLineSet::writeXmlLines(ZubStream& stream, const char* startFormat, const char* endFormat) const {
    for (int n = 1; n <= getLineCount(); ++n) {
        stream.writeXmlPoint(antLineSetNumbered(startFormat, n).c_str(), m_lines[n - 1].firstEnd());
        stream.writeXmlPoint(antLineSetNumbered(endFormat, n).c_str(), m_lines[n - 1].secondEnd());
    }
}

void AntLineSet::writeGraphic(SFElementSet& set) const {
    for (const LineSegment& s : m_lines) {
        // Ends the list instead of skipping: with stopAtEmpty and an empty second line of four,
        // only the first is written.
        if ((m_stopAtEmpty && !s.isValid()) || !addLineGraphic(set, s)) {
            return;
        }
    }
}

// Editing.

void AntLineSet::mirrorLines(int width) {
    // At width 500 and scale rate 2, w is 1000 and an x of 300 becomes 700. Each end keeps its
    // role, so a first end on the left is then on the right.
    const int w = geometry::roundToInt(width * getScaleRate());
    for (LineSegment& s : m_lines) {
        s.x1 = geometry::reflect(w, s.x1);
        s.x2 = geometry::reflect(w, s.x2);
    }
}

void AntLineSet::mirror(int width) {
    mirrorLines(width);
    clearResultText();
    AntObject::mirror(width);
}

void AntLineSet::onZoomChanged(ImageInfo* image) {
    // The old rate must be read before the base call updates m_rate. Going from 2 to 3 scales by
    // 1.5, so 100 becomes 150; an old rate of 0 gives no ratio and leaves the lines alone.
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    if (before != 0 && m_rate != before) {
        for (LineSegment& s : m_lines) {
            s.scale(m_rate / before);
        }
    }
}

bool AntLineSet::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    const double a = getDisplayRate(image);
    for (LineSegment& s : m_lines) {
        s.scale(a);
    }
    if (!AntObject::beginDrag(image, point, handleCode)) {
        return false;
    }
    const unsigned part = handlePart(handleCode);
    if (m_fixedEndDrag && part < m_lines.size()) {
        // The picked end moves, so the opposite one becomes the start: grabbing the first end
        // starts the drag at the second. This follows the base call, so that its own start point
        // is replaced.
        const LineSegment& picked = m_lines[part];
        if (handleKind(handleCode) == handle::kFirstEnd) {
            setDragStart(picked.secondEnd());
        } else if (handleKind(handleCode) == handle::kSecondEnd) {
            setDragStart(picked.firstEnd());
        }
    }
    return true;
}

// Tests.

LineSegment AntLineSet::viewLine(ImageInfo* image, int part) const {
    // rectToView requires these two outputs; they are not used here.
    int angle = 0;
    gfx::Point centre;
    return LineSegment(rectToView(getLine(part).asRect(), image, angle, centre));
}

int AntLineSet::hitTestLines(ImageInfo* image, gfx::Point point, int last, bool inView) const {
    // Where lines cross, the lowest index wins. The part goes into the code so that a later drag
    // finds its line again.
    for (int part = 0; part < last && part < getLineCount(); ++part) {
        const LineSegment line = inView ? viewLine(image, part) : getLine(part);
        if (const int code = hitTestLine(line, point, kHitTolerance)) {
            return makeHandleCode(code, unsigned(part));
        }
    }
    return handle::kNone;
}

bool AntLineSet::isInside(const gfx::Rect& area) const {
    // Normalised first, so an area drawn from right to left or upwards works as well.
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (int i = 0; i < getLineCount(); ++i) {
        const LineSegment s = getLine(i);
        if (!isInsidePolygon(s.firstEnd(), polygon) || !isInsidePolygon(s.secondEnd(), polygon)) {
            return false;
        }
    }
    return true;
}

bool AntLineSet::isInRect(ImageInfo* image, const gfx::Rect& rect) const {
    for (int i = 0; i < getLineCount(); ++i) {
        const LineSegment zoomed(toZoomRect(image, getLine(i).asRect()));
        // Testing the two ends is enough: a rectangle is convex, so a line with both ends inside
        // lies wholly inside.
        if (!rect.contains(zoomed.firstEnd()) || !rect.contains(zoomed.secondEnd())) {
            return false;
        }
    }
    return true;
}
