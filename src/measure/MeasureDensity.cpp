/*
 * Reads the value of one pixel under a point and keeps it with the pixel's coordinates and, when
 * the image knows its geometry, a position in patient space. The point is first tested against the
 * tiles, then carried to the source image of a derived plane, then made local to its tile. The
 * text methods work from the stored numbers and do not read pixels again.
 */
#include "measure/MeasureDensity.h"

#include <climits>

#include "core/geometry/GeometryMath.h"
#include "core/geometry/dPoint.h"
#include "image/ZubImage.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureROI.h"
#include "measure/MeasureSettings.h"
#include "records/study/ImageInfo.h"
#include "records/study/PlaneMapping.h"

namespace {

constexpr int kShownPlane = INT_MIN;
constexpr int kNoTile = -2;

/// The image a point of image measures on: the plane's source when the image shows a derived
/// plane, with the point carried over.
const ImageInfo& measuredImage(const ImageInfo& image, platform::gfx::Point* point) {
    PlaneMapping mapping;
    if (!image.getPlaneInfo(mapping, kShownPlane) || !mapping.source)
        return image;
    if (!mapping.shown)
        mapping.shown = &image;
    if (point)
        *point = mapping.mapPoint(*point);
    return *mapping.source;
}

} // namespace

bool MeasureDensity::measure(const ImageInfo& shown, platform::gfx::Point point) {
    m_suvType = 0;
    m_valid = false;
    // The hit test needs the point as the shown image has it, so it runs before measuredImage
    // overwrites the point.
    const int tile = shown.hitTestTile(point);
    if (tile == kNoTile)
        return false;
    const ImageInfo& image = measuredImage(shown, &point);
    // A tile number from 0 up selects a frame of a joined image; other results read the image
    // itself.
    const ImageInfo* read = tile >= 0 ? image.getFrames()[static_cast<std::size_t>(tile)] : &image;
    ZubImage* pixels = read->getPixelImage();
    if (!pixels)
        return false;

    double factor = 1.0;
    bool apply = false;
    if (image.showsSuv() && image.hasImage()) {
        apply = MeasureROI::getSuvFactor(image, factor, image.getPixelImage()->valueFactor());
        // The mode is kept with the result, so that the unit in getText fits the value even if the
        // setting changes later. Without a usable factor the value stays unscaled and the type
        // stays 0.
        if (apply)
            m_suvType = getMeasureSettings().suvMode;
        else
            factor = 1.0;
    }
    image.toTileLocal(tile, point.x, point.y);
    m_pointX = point.x;
    m_pointY = point.y;

    m_hasPatientPosition = image.hasImagePosition() && image.hasOrientation();
    m_patientX = m_patientY = m_patientZ = 0;
    if (m_hasPatientPosition) {
        // The image plane equation: position + column × spacing × row direction + row ×
        // spacing × column direction.
        const dPoint origin = image.getImagePosition(true);
        const dPoint row = image.getRowDirection();
        const dPoint column = image.getColumnDirection();
        // With a spacing of 0.5 both ways, pixel (100, 40) gives across 50 and down 20. From
        // origin (10, 0, 30) with directions (1, 0, 0) and (0, 1, 0), the position is (60, 20,
        // 30).
        const double across = m_pointX * image.getPixelSpacingX(false);
        const double down = m_pointY * image.getPixelSpacingY(false);
        m_patientX = geometry::roundToInt(origin.x + across * row.x + down * column.x);
        m_patientY = geometry::roundToInt(origin.y + across * row.y + down * column.y);
        m_patientZ = geometry::roundToInt(origin.z + across * row.z + down * column.z);
    }
    m_density = pixels->valueAt(m_pointX, m_pointY, apply, factor);
    markMeasured(image);
    return true;
}

bool MeasureDensity::getValueText(std::string& out, int kind) const {
    return m_valid && kind == MeasureItem::MeanValue && writeValue(out, m_density);
}

std::string MeasureDensity::formatted(const MeasureLabelFormatter* formatter,
                                      const std::string& modality) const {
    if (!m_valid)
        return {};
    if (!formatter)
        return twoDecimals(m_density);
    return formatter->getDensityText(modality, m_density, m_pointX, m_pointY, m_patientX, m_patientY,
                                     m_patientZ);
}

std::string MeasureDensity::getResultText(const MeasureLabelFormatter* formatter) const {
    return formatted(formatter, m_modality);
}

std::string MeasureDensity::getText(const MeasureLabelFormatter* formatter, const ImageInfo* image) const {
    // Without a formatter or an image the label is the bare number, with no unit.
    if (!formatter || !image)
        return formatted(nullptr, {});
    // The Modality and the SUV state come from the source of a derived plane, the same image that
    // measure read its value from.
    const ImageInfo& source = measuredImage(*image, nullptr);
    const std::string& modality = source.getAttribute(ImageAttribute::Modality);
    std::string text = formatted(formatter, modality);
    if (!m_valid || !source.showsSuv())
        return text;
    MeasureLabelFormatter::appendByMode(text, formatter->getDisplayMode(modality),
                                        MeasureROI::suvUnitText(m_suvType));
    return text;
}
