// Small queries of an image record and the geometry of points on its tiles.
#include <cmath>

#include "core/desktop/CBitmapEx.h"
#include "core/geometry/GeometryMath.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace

// When the source is not the header, the record's own width and centre are returned, so an
// automatic source reads the same two fields as an explicit one. With a header source but no
// header the answer is width 2 and centre 0.
void ImageInfo::getWindow(double& width, double& center) const {
    if (m_display.windowSource != kWindowFromHeader) {
        width = m_display.windowWidth;
        center = m_display.windowCenter;
    } else if (const ImageHeader* header = getHeader()) {
        width = header->windowWidth;
        center = header->windowCenter;
    } else {
        width = 2.0;
        center = 0;
    }
}

bool ImageInfo::hasOrientationCodes() const {
    const ImageHeader* header = getHeader();
    return header && header->patientOrientationValid;
}

// A decoded image's width wins over the stored size, and 0 stands for a size that is not known.
// toTileLocal subtracts this value, so an unknown tile shifts nothing.
int ImageInfo::getColumns() const {
    if (m_pixelImage)
        return m_pixelImage->width();
    return hasKnownSize() ? m_storedWidth : 0;
}

int ImageInfo::getRows() const {
    if (m_pixelImage)
        return m_pixelImage->height();
    return hasKnownSize() ? m_storedHeight : 0;
}

void ImageInfo::setStoredSize(int width, int height) {
    m_storedWidth = width;
    m_storedHeight = height;
}

std::string ImageInfo::getDisplayLabel(bool byInstanceNumber) const {
    std::string label = byInstanceNumber ? getAttribute(ImageAttribute::InstanceNumber) : getSeriesKey();
    if (!label.empty())
        label += ' ';
    return label + getAttribute(ImageAttribute::ProtocolName);
}

// For angle 90 about (0, 0), the point (10, 0) becomes (0, 10). Both differences are taken before
// x is overwritten, because y needs the old x as well.
void ImageInfo::rotatePoint(double& x, double& y, double cx, double cy, double angle) {
    const double a = angle * kRadiansPerDegree;
    const double dx = x - cx, dy = y - cy;
    x = cx + dx * std::cos(a) - dy * std::sin(a);
    y = cy + dy * std::cos(a) + dx * std::sin(a);
}

void ImageInfo::rotatePointByView(double& x, double& y, double cx, double cy, bool reverse) const {
    rotatePoint(x, y, cx, cy, reverse ? -m_view.rotation : m_view.rotation);
}

// An index of -1 means the record's own tile. With layout 1, a record and frame 0 each 512 wide,
// index 1 turns x = 1100 into 1100 - 512 - 512 = 76, before the offset of frame 1 is taken off.
void ImageInfo::toTileLocal(int index, int& x, int& y) const {
    if (m_geometry.tileLayout != 1 && m_geometry.tileLayout != 2)
        return;
    const bool sideBySide = m_geometry.tileLayout == 1;
    // These are references to the caller's x and y, so the subtractions below change the point
    // itself.
    int& along = sideBySide ? x : y;
    int& across = sideBySide ? y : x;
    if (index >= static_cast<int>(m_frames.size()))
        return; // no such tile
    const ImageInfo* target = this;
    if (index >= 0) {
        // The tiles before the indexed frame: the record itself, then frames 0 to index - 1.
        along -= sideBySide ? getColumns() : getRows();
        for (int i = 0; i < index; ++i)
            along -= sideBySide ? m_frames[static_cast<std::size_t>(i)]->getColumns()
                                : m_frames[static_cast<std::size_t>(i)]->getRows();
        target = m_frames[static_cast<std::size_t>(index)];
    }
    along -= geometry::roundToInt(target->m_geometry.tileOffsetAlong);
    across -= geometry::roundToInt(target->m_geometry.tileOffsetAcross);
}

// The across value comes first, which for layout 1 is the y offset, followed by the x offset.
void ImageInfo::setTileOffsets(double across, double along) {
    m_geometry.tileOffsetAcross = across;
    m_geometry.tileOffsetAlong = along;
}
