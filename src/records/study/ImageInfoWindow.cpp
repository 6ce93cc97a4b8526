/*
 * Sets an explicit window on a record, drops the window flags of its asynchronous tasks, passes
 * the window to the pixel image and, unless a single record is meant, moves the frames and the
 * linked image along.
 */
#include "records/study/ImageInfo.h"

#include "image/ZubImage.h"

bool ImageInfo::setOwnWindow(double width, double center) {
    if (width == 0) {
        width = 1;
    }
    if (m_display.windowSource == kWindowExplicit && m_display.windowWidth == width &&
        m_display.windowCenter == center) {
        return false;
    }
    m_display.windowWidth = width;
    m_display.windowCenter = center;
    m_display.windowSource = kWindowExplicit;
    if (m_asyncTasks) {
        m_asyncTasks->clearWindowFlags();
    }
    if (m_pixelImage) {
        m_pixelImage->setWindow(width, center);
    }
    return true;
}

bool ImageInfo::setWindow(double width, double center, bool single) {
    if (single) {
        return setOwnWindow(width, center);
    }
    // The frames keep their own windows, moved by the same scale and shift.
    const double scale = m_display.windowWidth != 0 ? width / m_display.windowWidth : 1.0;
    // Scale and shift are taken before setOwnWindow overwrites m_display. Going from 400/40 to
    // 800/50 gives scale 2 and shift 10, so a frame at 200/30 moves to 400/40.
    const double shift = center - m_display.windowCenter;
    bool changed = setOwnWindow(width, center);
    for (ImageInfo* frame : m_frames) {
        // The call stands left of ||, so a frame is updated even when changed is already true.
        changed = frame->setOwnWindow(frame->m_display.windowWidth * scale,
                                      frame->m_display.windowCenter + shift) ||
                  changed;
    }
    if (m_linkedImage) {
        changed = m_linkedImage->setOwnWindow(width, center) || changed;
    }
    return changed;
}
