/*
 * Keeps a clicked polyline's points at the display zoom and applies body drags, vertex drags and
 * Ctrl edits to them.
 */
#include "annotclin/AntEchoPoly.h"

#include "annot/AntPoly.h"
#include "annot/HandleCode.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

void AntEchoPoly::onZoomChanged(ImageInfo* image) {
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    // A previous rate of 0 gives no ratio to scale by; going from 1.0 to 2.0 scales the points by
    // 2.
    if (before != 0 && m_rate != before)
        for (gfx::Point& p : m_points)
            p = scalePoint(p, m_rate / before);
}

bool AntEchoPoly::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    const double rate = getDisplayRate(image);
    for (gfx::Point& p : m_points)
        p = scalePoint(p, rate);
    if (!platform::desktop::keyState().ctrlHeld())
        return AntObject::beginDrag(image, point, handleCode);
    // The points now count in the image's zoom: the object's rates follow them there.
    if (image)
        rebase(image);
    // Only an edit that editVertex reports as done drops the result.
    if (AntPoly::editVertex(m_points, handleCode, point, m_closed))
        clearResultText();
    return false;
}

void AntEchoPoly::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    const int kind = handleKind(m_dragKind);
    // Only these two kinds drop the result; a drag of another handle keeps it.
    if (kind == handle::kBody || kind == kVertexHandle)
        clearResultText();
}

bool AntEchoPoly::endDrag(ImageInfo* image, gfx::Point point) {
    // The final mouse position is applied first, and the points are committed before the base
    // class ends the drag.
    AntObject::drag(image, point);
    AntPoly::commitDrag(m_points, m_dragKind, [this](std::size_t i) { return getPoint(i); });
    return AntObject::endDrag(image, point);
}

bool AntEchoPoly::snapPoint(gfx::Point& point) const {
    return AntObject::snapPoint(point);
}
