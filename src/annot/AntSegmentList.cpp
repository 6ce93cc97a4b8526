/*
 * Keeps an open-ended list of one- or two-segment items and handles their creation, dragging, hit
 * testing and drawing. Creation runs through beginItem, dragItem and endCreateStep, which moves
 * the pending item into m_items or drops it. Code outside addresses segments by one flat index,
 * which storedSegment and getStoredSegment split into item and position. During a drag the stored
 * segments stay put and getSegmentInEffect supplies the moved shape; endDrag then writes it back.
 */
#include "annot/AntSegmentList.h"

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/internal/LinePairs.h"
#include "core/files/LogWriter.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSpacing.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

/// The shortest first segment, in image pixels, a drag adds.
constexpr double kMinItemLength = 3.0;
/// Pen styles of the items: a minus item is dotted.
constexpr int kAntSegmentListSolidPen = 0;
constexpr int kAntSegmentListDottedPen = 2;

} // namespace

std::string itemKey(int number, const char* key) {
    return std::to_string(number) + ":" + key;
}

void warnCutList(const std::string& section) {
    if (LogWriter* log = IniFile::logger()) {
        log->write(LOG_WARNING, "[" + section + "] list cut to the segments a handle can address",
                   "AntSegmentList");
    }
}

// A leading plus is left out but a leading minus is kept: plus 12, minus 5, plus 3 builds
// "12-5+3", while a list starting with minus 5 begins "-5".
void AntSegmentList::appendSummaryTerm(std::string& text, bool minus, const std::string& term) {
    if (minus) {
        text += "-";
    } else if (!text.empty()) {
        text += "+";
    }
    text += term;
}

// Parts run from 0 to kMaxPart, hence the + 1. The division rounds down so that an item is never
// only partly addressable: if kMaxPart were 10, pairs would give 11 / 2 = 5 items using parts 0 to
// 9.
int AntSegmentList::maxItems() const {
    return static_cast<int>((handle::kMaxPart + 1) / static_cast<unsigned>(m_perItem));
}

// An item beyond maxItems() is dropped without notice, so a caller that must know compares the
// list size.
void AntSegmentList::addItem(const Item& item) {
    if (static_cast<int>(m_items.size()) < maxItems()) {
        m_items.push_back(item);
    }
}

// With two segments per item, index 5 is item 2, segment 1. The index must lie from 0 to
// getSegmentCount() - 1.
LineSegment& AntSegmentList::storedSegment(int index) {
    return m_items[static_cast<std::size_t>(index / m_perItem)].segments[index % m_perItem];
}

const LineSegment& AntSegmentList::getStoredSegment(int index) const {
    return m_items[static_cast<std::size_t>(index / m_perItem)].segments[index % m_perItem];
}

LineSegment AntSegmentList::movedSegment(int index) const {
    // A drag kind of 0 means no drag is running; otherwise only the segment whose number the drag
    // kind carries is changed.
    if (m_dragKind == 0 || handlePart(m_dragKind) != static_cast<unsigned>(index)) {
        return getStoredSegment(index);
    }
    return applyDrag(getStoredSegment(index), handleKind(m_dragKind), m_dragSegment.firstEnd(),
                     m_dragSegment.secondEnd());
}

// The virtual hook for derived classes whose other segment must follow the picked one; here just
// the picked segment moves.
LineSegment AntSegmentList::getSegmentInEffect(int index) const {
    return movedSegment(index);
}

double AntSegmentList::lengthOf(const ImageInfo& image, const LineSegment& segment) const {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    // Stored coordinates are scaled, so the rate is divided out. A horizontal segment stored 40
    // long with a spacing of 0.5 and a rate of 2 measures 40 * 0.5 / 2 = 10.
    return segment.getLength(spacing.x, spacing.y) / getScaleRate();
}

// Creation.

void AntSegmentList::beginItem(ImageInfo* image, gfx::Point point, bool minus) {
    if (image) {
        // The committed items are brought to the image's current zoom before the new one starts,
        // so that old and new coordinates share one scale. The factor is read before rebase
        // changes the object's own scale.
        const double a = getDisplayRate(image);
        if (a != 1) {
            for (Item& item : m_items) {
                for (int k = 0; k < m_perItem; ++k) {
                    item.segments[k].scale(a);
                }
            }
        }
        rebase(image);
    }
    Item pending;
    pending.minus = minus;
    pending.segments[0] = LineSegment(point, point);
    // m_pending has to be set before shapePending, which takes no argument and works on that
    // member. An unfinished earlier item is replaced.
    m_pending = pending;
    shapePending();
}

void AntSegmentList::dragItem(gfx::Point point) {
    // A move that arrives with no item being drawn out is ignored.
    if (!m_pending) {
        return;
    }
    m_pending->segments[0].x2 = point.x;
    m_pending->segments[0].y2 = point.y;
    shapePending();
}

int AntSegmentList::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (m_pending) {
        dragCreate(image, point, step);
        const LineSegment& first = m_pending->segments[0];
        // Length is checked in image pixels so the zoom does not matter: at a rate of 4, a segment
        // stored 8 long is 2 pixels and is dropped, while one stored 12 long is 3 pixels and is
        // kept. A full list also drops the item.
        const LineSegment inPixels(divideByRate(first.firstEnd()), divideByRate(first.secondEnd()));
        if (inPixels.getLength() >= kMinItemLength && static_cast<int>(m_items.size()) < maxItems()) {
            m_items.push_back(*m_pending);
            m_pending.reset();
            clearResultText();
            return 1;
        }
        m_pending.reset();
    }
    // A click too short to add an item discards the annotation only if nothing was committed
    // before; otherwise the earlier items survive and 1 is returned.
    if (m_items.empty()) {
        return 0;
    }
    clearResultText();
    return 1;
}

bool AntSegmentList::finishCreate(gfx::Point) {
    return !m_items.empty();
}

// Dragging.

bool AntSegmentList::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // Items are scaled to the current zoom first, so that the base class records the drag against
    // coordinates on the same scale as the pointer.
    const double a = getDisplayRate(image);
    for (Item& item : m_items) {
        for (int k = 0; k < m_perItem; ++k) {
            item.segments[k].scale(a);
        }
    }
    return AntObject::beginDrag(image, point, handleCode);
}

void AntSegmentList::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    // Only pulling an end changes a length; a body move keeps the result text.
    if (kind == handle::kFirstEnd || kind == handle::kSecondEnd) {
        clearResultText();
    }
}

bool AntSegmentList::endDrag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    const unsigned part = handlePart(m_dragKind);
    // isPart keeps a part number outside the list from being used as an index, which also covers
    // an empty list.
    if (isPart(part) && (kind == handle::kBody || kind == handle::kFirstEnd || kind == handle::kSecondEnd)) {
        // The picked segment and the rest of its item (a swung partner) take their shapes in effect.
        const int first = static_cast<int>(part) / m_perItem * m_perItem;
        // All shapes are read before any is written, because an override of getSegmentInEffect may
        // derive one segment from the stored form of the other. With two per item, part 5 gives
        // first = 4, so segments 4 and 5 are committed.
        LineSegment shapes[2];
        for (int k = 0; k < m_perItem; ++k) {
            shapes[k] = getSegmentInEffect(first + k);
        }
        for (int k = 0; k < m_perItem; ++k) {
            storedSegment(first + k) = shapes[k];
        }
        if (kind != handle::kBody) {
            clearResultText();
        }
    }
    // Comes last, since the code above depends on m_dragKind and m_dragSegment still describing
    // the drag.
    return AntObject::endDrag(image, point);
}

void AntSegmentList::mirror(int width) {
    // The width is in image pixels and is scaled to the stored units of the segments; only x
    // changes, so y needs no conversion.
    const int w = geometry::roundToInt(width * getScaleRate());
    for (Item& item : m_items) {
        for (int k = 0; k < m_perItem; ++k) {
            item.segments[k].x1 = geometry::reflect(w, item.segments[k].x1);
            item.segments[k].x2 = geometry::reflect(w, item.segments[k].x2);
        }
    }
    clearResultText();
    AntObject::mirror(width);
}

void AntSegmentList::copy(const AntSegmentList& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    // The vector is copied by value, so later edits to either list leave the other unchanged.
    m_items = source.m_items;
    if (dx != 0 || dy != 0) {
        const gfx::Point delta = toStoredPoint(dx, dy);
        for (Item& item : m_items) {
            for (int k = 0; k < m_perItem; ++k) {
                item.segments[k].offsetBy(delta);
            }
        }
    }
}

// Tests and export.

int AntSegmentList::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const int count = getSegmentCount();
    for (int i = 0; i < count; ++i) {
        // Testing in view coordinates keeps the tolerance the same on screen at each zoom. Where
        // segments overlap, the one earlier in the list wins.
        const LineSegment view(toZoomRect(image, getSegmentInEffect(i).asRect()));
        switch (view.hitTest(point, kHitTolerance)) {
        case 2:
            return makeHandleCode(handle::kFirstEnd, static_cast<unsigned>(i));
        case 3:
            return makeHandleCode(handle::kSecondEnd, static_cast<unsigned>(i));
        case 1:
            return makeHandleCode(handle::kBody, static_cast<unsigned>(i));
        default:
            break;
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntSegmentList::isInsideRect(ImageInfo* image, const gfx::Rect& area) const {
    const int count = getSegmentCount();
    for (int i = 0; i < count; ++i) {
        const LineSegment s = getSegmentInEffect(i);
        // Both ends are compared in view coordinates, as area is given. An empty list passes.
        if (!area.contains(toZoomPoint(image, s.firstEnd())) ||
            !area.contains(toZoomPoint(image, s.secondEnd()))) {
            return false;
        }
    }
    return true;
}

void AntSegmentList::writeGraphic(SFElementSet& set) const {
    for (const Item& item : m_items) {
        for (int k = 0; k < m_perItem; ++k) {
            addLineGraphic(set, item.segments[k]);
        }
    }
}

// Drawing.

void AntSegmentList::drawItems(bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                               MeasureLabelFormatter* formatter, bool handles, int resultMode,
                               bool labelEverySegment) {
    // Counted once per list, so in number mode all its segments show the same number.
    if (formatter) {
        ++formatter->labelNumber;
    }
    // May be true only with a formatter, because the loop below reads formatter->labelNumber on
    // the strength of it.
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    const int width = getLineWidth(image);
    const auto drawOne = [&](const LineSegment& stored, bool minus, bool withHandles) {
        const LineSegment view(toZoomRect(image, stored.asRect()));
        drawLine(antiAlias, dc, view, withHandles, m_color, width, m_drawType, getContrastColor(),
                 minus ? kAntSegmentListDottedPen : kAntSegmentListSolidPen, 0, {});
        // The view line is returned so the caller can place the number on it without converting
        // again.
        return view;
    };
    if (m_pending) {
        for (int k = 0; k < m_perItem; ++k) {
            drawOne(m_pending->segments[k], m_pending->minus, false);
        }
    }
    const int count = getSegmentCount();
    for (int i = 0; i < count; ++i) {
        const LineSegment stored = getSegmentInEffect(i);
        const LineSegment view =
            drawOne(stored, m_items[static_cast<std::size_t>(i / m_perItem)].minus, handles);
        if (numbers) {
            drawNumberForLine(dc, image, view, formatter->labelNumber, 0, {});
        } else if (labelEverySegment || i == m_perItem - 1) {
            const gfx::Point anchor =
                labelEverySegment ? stored.firstEnd() : getSegmentInEffect(0).firstEnd();
            drawResultForPoint(dc, image, resultMode, formatter, anchor, handles, true, kPlainResult);
        }
    }
}
