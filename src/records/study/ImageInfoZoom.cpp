// The view box, the zoom setters and the pan of an image record.

#include "image/BitmapInfo.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"

bool ImageInfo::setViewBox(int width, int height) {
    if (m_view.viewBoxWidth == width && m_view.viewBoxHeight == height)
        return false;
    m_view.viewBoxWidth = width;
    m_view.viewBoxHeight = height;
    // Before any size is known the first box is also the one a later fit refers to.
    if (m_view.previousBoxWidth <= 5 && m_view.previousBoxHeight <= 5 && !m_pixelImage && !hasKnownSize()) {
        m_view.previousBoxWidth = width;
        m_view.previousBoxHeight = height;
    }
    m_changed = true;
    syncDisplayState(true);
    return true;
}

// Zero means that no fit exists; setZoom and convertZoomToFit test for it before they divide.
double ImageInfo::fitScaleOfBox(int boxWidth, int boxHeight) const {
    const platform::gfx::Size size = zoomBaseSize();
    if (size.cx <= 0 || size.cy <= 0)
        return 0;
    return fitScale(size.cx, size.cy, boxWidth, boxHeight);
}

bool ImageInfo::setZoom(int mode, double factor, bool resetPan) {
    // A request in mode 0 or 2 that was stored as mode 1 does not match here when repeated and
    // runs through again.
    if (m_view.temporaryZoomMode == 0 && m_view.zoomMode == mode && m_view.zoomFactor == factor &&
        (!resetPan || (m_view.panX == 0 && m_view.panY == 0)))
        return false;
    m_view.temporaryZoomMode = 0;
    const bool hasBox = m_view.viewBoxWidth > 0 && m_view.viewBoxHeight > 0;
    const double fit = hasBox && (m_pixelImage || hasKnownSize())
                           ? fitScaleOfBox(m_view.viewBoxWidth, m_view.viewBoxHeight)
                           : 0;
    // With a fit of 0.5, factor 1 in mode 0 is stored as factor 2 in mode 1. Without a box or a
    // known size the request is kept as given, and convertZoomToFit can convert it later.
    if (fit > 0 && (mode == 0 || mode == 2)) {
        // The same zoom as a fit: it then follows the box when the box changes.
        m_view.zoomFactor = (mode == 2 ? getMaxPixelSpacing() * factor : factor) / fit;
        m_view.zoomMode = 1;
    } else {
        m_view.zoomMode = mode;
        m_view.zoomFactor = factor;
    }
    if (resetPan) {
        m_view.panX = 0;
        m_view.panY = 0;
        m_view.panZoom = 0;
    }
    syncDisplayState(true);
    return true;
}

// Rewrites a stored mode 0 or 2 zoom as the equal mode 1 zoom, with the same arithmetic as setZoom
// but without syncing the display state.
void ImageInfo::convertZoomToFit() {
    if (m_view.viewBoxWidth <= 0 || m_view.viewBoxHeight <= 0 ||
        (m_view.zoomMode != 0 && m_view.zoomMode != 2))
        return;
    int boxWidth = m_view.viewBoxWidth;
    int boxHeight = m_view.viewBoxHeight;
    // The box remembered by setViewBox takes precedence over the current one, and is used once:
    // zeroing it makes the next conversion refer to the current box.
    if (m_view.previousBoxWidth > 5 && m_view.previousBoxHeight > 5) {
        boxWidth = m_view.previousBoxWidth;
        boxHeight = m_view.previousBoxHeight;
        m_view.previousBoxWidth = 0;
        m_view.previousBoxHeight = 0;
    }
    const double fit = fitScaleOfBox(boxWidth, boxHeight);
    if (fit <= 0)
        return;
    m_view.zoomFactor /= fit;
    if (m_view.zoomMode == 2)
        m_view.zoomFactor *= getMaxPixelSpacing();
    // Changed last, because the spacing test above still needs the old mode.
    m_view.zoomMode = 1;
}

// Only stores the values; unlike setZoom it does not call syncDisplayState.
void ImageInfo::setPan(double x, double y, double zoom) {
    m_view.panX = x;
    m_view.panY = y;
    m_view.panZoom = zoom;
}
