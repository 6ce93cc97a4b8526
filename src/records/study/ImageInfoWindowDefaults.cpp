// The three default windows of a record: the header's, the full range of the stored bits and
// the automatic one from the histogram of the pixel image.

#include <cmath>

#include "core/geometry/GeometryMath.h"
#include "image/ValueHistogram.h"
#include "image/ZubImage.h"
#include "records/image/DisplayProfile.h"
#include "records/study/ImageInfo.h"

// Does not look at windowValid, unlike applyHeaderWindow; without a header the result is 2 wide at
// 0.
void ImageInfo::getHeaderWindow(double& width, double& center) const {
    const ImageHeader* header = getHeader();
    width = header ? header->windowWidth : 2.0;
    center = header ? header->windowCenter : 0;
}

// For 12 stored bits, slope 1 and offset 0 the width is 4096 and the centre 2047, or -1 for signed
// pixels. Without a pixel image it returns false and leaves both outputs alone.
bool ImageInfo::getFullRangeWindow(const ImageHeader& header, double& width, double& center) const {
    if (!m_pixelImage)
        return false;
    const double range = std::ldexp(1.0, m_pixelImage->bitsStored());
    const double slope = header.rescaleSlope;
    const double offset = header.rescaleOffset;
    // The width spans the stored range; the offset moves the centre only (a CT with
    // intercept -1024 keeps its 4096 wide window).
    width = range * slope;
    center = (m_pixelImage->isSigned() ? 0 : range / 2) * slope - offset - 1;
    return true;
}

// Returns the number of values the stored bits can hold, 4096 for 12 bits, or 0 with the header
// untouched when there is no pixel image.
int ImageInfo::setFullRangeWindow(ImageHeader& header) {
    double width = 0;
    double center = 0;
    if (!getFullRangeWindow(header, width, center))
        return 0;
    header.windowWidth = width;
    header.windowCenter = center;
    header.windowValid = true;
    return 1 << m_pixelImage->bitsStored();
}

// The result is computed once and kept: while autoWindowValid is set, a later call returns at
// once, even with another forceFullRange.
void ImageInfo::computeAutoWindow(bool forceFullRange) {
    if (m_display.autoWindowValid || !m_pixelImage)
        return;
    ZubImage& image = *m_pixelImage;
    ValueHistogram histogram;
    if (!image.rectStats(&histogram, 0, platform::gfx::Rect{}, {}, 0, platform::gfx::Point{}))
        return;
    AutoWindowSettings settings;
    const bool hasSettings = m_profile && m_profile->getAutoWindowSettings(settings);
    // Without a profile the full range is used; a profile that gives no settings falls to the 5
    // and 95 percent limits below.
    const bool fullRange = forceFullRange || !m_profile || (hasSettings && settings.fullRange);
    double lowFraction = 0.05;
    double highFraction = 0.95;
    double scale = 1.0;
    double offset = 0;
    if (hasSettings) {
        lowFraction = settings.lowPercent / 100.0;
        highFraction = settings.highPercent / 100.0;
        scale = settings.scalePercent / 100.0;
        offset = settings.offset;
    }
    // Signed 16-bit values are counted shifted up by half their range.
    const std::int32_t shift =
        image.isSigned() && image.bitsAllocated() > 8 ? (std::int32_t{1} << image.bitsStored()) / 2 : 0;
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (fullRange) {
        // Takes the counting shift off again: for signed 16-bit pixels with 12 stored bits it is
        // 2048, so a counted 2148 stands for 100.
        low = histogram.lowestValue() - shift;
        high = histogram.highestValue() - shift;
    } else if (!histogram.findPercentileRange(low, high, image.width(), image.height(), shift, 0.2,
                                              lowFraction, highFraction)) {
        // Leaves autoWindowValid unset, so applyAutoWindow reports no change and the next call
        // tries again.
        return;
    }
    const double k = image.valueFactor() * image.rescaleSlope() * scale;
    const double m = offset + image.rescaleOffset();
    const double top = geometry::roundToInt((high - m) * k);
    const double bottom = geometry::roundToInt((low - m) * k);
    // A bottom of 100 and a top of 1101 give centre 600.5 and width 1001. The lower limit of 1
    // keeps the width positive for an image of one value.
    m_display.autoWindowCenter = (bottom + top) / 2;
    m_display.autoWindowWidth = std::max(1.0, top - bottom);
    m_display.autoWindowValid = true;
}

// Without single, the record does its own window first and then recurses with single off, so
// frames and linked images of the frames are reached too.
bool ImageInfo::applyAutoWindow(bool forceFullRange, bool single) {
    if (!single) {
        bool changed = applyAutoWindow(forceFullRange, true);
        for (ImageInfo* frame : m_frames)
            changed = frame->applyAutoWindow(forceFullRange, false) || changed;
        if (m_linkedImage)
            changed = m_linkedImage->applyAutoWindow(forceFullRange, false) || changed;
        return changed;
    }
    // Set before any early return, so the record counts as automatic even when no window can be
    // computed yet.
    m_display.windowSource = kWindowAutomatic;
    if (!m_pixelImage)
        return false;
    computeAutoWindow(forceFullRange);
    if (!m_display.autoWindowValid || !(m_display.autoWindowWidth > 0))
        return false;
    m_display.windowWidth = m_display.autoWindowWidth;
    m_display.windowCenter = m_display.autoWindowCenter;
    if (m_asyncTasks)
        m_asyncTasks->clearWindowFlags();
    m_pixelImage->invalidateRender();
    return m_pixelImage->setWindow(m_display.windowWidth, m_display.windowCenter);
}

bool ImageInfo::applyHeaderWindow() {
    const ImageHeader* header = getHeader();
    // Returning here also leaves the frames and the linked image as they are, whatever their own
    // headers hold.
    if (!header || !header->windowValid)
        return false;
    m_display.windowWidth = header->windowWidth;
    m_display.windowCenter = header->windowCenter;
    m_display.windowSource = kWindowFromHeader;
    bool changed = false;
    if (m_pixelImage) {
        m_pixelImage->invalidateRender();
        changed = m_pixelImage->setWindow(m_display.windowWidth, m_display.windowCenter);
    }
    for (ImageInfo* frame : m_frames)
        changed = frame->applyHeaderWindow() || changed;
    if (m_linkedImage)
        changed = m_linkedImage->applyHeaderWindow() || changed;
    return changed;
}
