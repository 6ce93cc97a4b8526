/*
 * Moves, turns and edits a set of lines as one figure. During a drag the stored lines stay as they
 * were and only the result is dropped; commitDraggedLine then writes the dragged line back.
 */
#include "annotclin/AntLineFigure.h"

#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"

namespace gfx = platform::gfx;

using annot::wholeTurn;

AntLineFigure::AntLineFigure(int count, bool fixedEndDrag, bool stopAtEmpty, bool bodyChanges)
    : AntLineSet(count, fixedEndDrag, stopAtEmpty), m_bodyChanges(bodyChanges) {}

bool AntLineFigure::transform(double angle, double dx, double dy) {
    // The centre moves first, because the rotation below turns the shifted lines about the new
    // centre. The turn is worked out from the old degree, so setDegree has to come last.
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    std::vector<LineSegment*> lines;
    for (LineSegment& s : m_lines) {
        s.offsetBy(delta);
        lines.push_back(&s);
    }
    rotateSegments(lines, getCenterInt(), wholeTurn(getDegree(), angle));
    setDegree(angle);
    return true;
}

bool AntLineFigure::changesResult(int kind) const {
    return kind == handle::kFirstEnd || kind == handle::kSecondEnd ||
           (m_bodyChanges && kind == handle::kBody);
}

void AntLineFigure::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    if (changesResult(handleKind(m_dragKind))) {
        clearResultText();
    }
}

bool AntLineFigure::commitDraggedLine() {
    const int kind = handleKind(m_dragKind);
    const int part = static_cast<int>(handlePart(m_dragKind));
    if (part < getLineCount() &&
        (kind == handle::kBody || kind == handle::kFirstEnd || kind == handle::kSecondEnd)) {
        // getLine applies the drag only while m_dragKind is set, so this must run before the drag
        // state is cleared.
        m_lines[static_cast<std::size_t>(part)] = getLine(part);
    }
    return changesResult(kind);
}
