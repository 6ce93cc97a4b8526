/*
 * Turns the overlay groups of a data set into ImageOverlay objects. For each group the bits are
 * fetched first, then size, origin, texts and colours are read from the same group, and the
 * finished overlay is moved into the list, which owns it.
 */
#include "image/ImageOverlayList.h"

#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"

namespace {

constexpr unsigned kLastOverlayGroup = 0x60FE;

void readColours(const SFDicomFile& dataSet, std::uint16_t group, ImageOverlay& overlay) {
    // Presence is tested first so that a missing element leaves the overlay's grey value at -1.
    if (dataSet.getElement(tags::kOverlaysGray.inGroup(group)) != nullptr) {
        overlay.setGrayValue(dataSet.getUShort(tags::kOverlaysGray.inGroup(group)));
    }
    // A colour needs the three channels together; with one missing the overlay stays white. A
    // channel of 0x8000 becomes 0x80.
    if (dataSet.getElement(tags::kOverlaysRed.inGroup(group)) &&
        dataSet.getElement(tags::kOverlaysGreen.inGroup(group)) &&
        dataSet.getElement(tags::kOverlaysBlue.inGroup(group))) {
        // Each channel is the high byte of its 16-bit value.
        overlay.setColor(dataSet.getUShort(tags::kOverlaysRed.inGroup(group)) >> 8,
                         dataSet.getUShort(tags::kOverlaysGreen.inGroup(group)) >> 8,
                         dataSet.getUShort(tags::kOverlaysBlue.inGroup(group)) >> 8);
    }
}

} // namespace

void ImageOverlayList::readDataSet(const SFDicomFile& dataSet) {
    // Steps by two because DICOM keeps odd groups for private elements. Planes are appended to
    // whatever the list holds, so a second call adds them again.
    for (unsigned g = tags::kOverlayRows.group; g <= kLastOverlayGroup; g += 2) {
        const auto group = static_cast<std::uint16_t>(g);
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        if (!dataSet.getOverlayData(data, length, group) || data == nullptr || length == 0) {
            // A gap ends the search: with groups 6000 and 6004 but no 6002, just 6000 is read.
            return;
        }
        const int rows = dataSet.getUShort(tags::kOverlayRows.inGroup(group));
        const int columns = dataSet.getUShort(tags::kOverlayColumns.inGroup(group));
        // The origin is a signed value read as unsigned: 65535 is cast back to -1, a plane
        // starting above or left of the image.
        const int originRow =
            static_cast<std::int16_t>(dataSet.getUShort(tags::kOverlayOrigin.inGroup(group), 0));
        const int originColumn =
            static_cast<std::int16_t>(dataSet.getUShort(tags::kOverlayOrigin.inGroup(group), 1));
        auto overlay = std::make_unique<ImageOverlay>();
        overlay->setup(dataSet.getString(tags::kOverlayType.inGroup(group)), originColumn, originRow, columns,
                       rows, data, length);
        overlay->setActivationLayer(dataSet.getString(tags::kOverlayActivationLayer.inGroup(group)));
        overlay->setDescription(dataSet.getString(tags::kOverlayDescription.inGroup(group)));
        readColours(dataSet, group, *overlay);
        push_back(std::move(overlay));
    }
}

std::unique_ptr<ImageOverlayList> ImageOverlayList::clone() const {
    auto copy = std::make_unique<ImageOverlayList>();
    // The pointers are unique, so each overlay is cloned; entries must not be null.
    for (const auto& overlay : *this) {
        copy->push_back(overlay->clone());
    }
    return copy;
}
