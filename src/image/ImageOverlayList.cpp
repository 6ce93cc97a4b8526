#include "image/ImageOverlayList.h"

#include "dicom/SFDicomFile.h"

namespace {

void readColours(const SFDicomFile& dataSet, std::uint16_t group, ImageOverlay& overlay) {
    if (dataSet.getElement(group, 0x1200) != nullptr) {
        overlay.setGrayValue(dataSet.getUShort(group, 0x1200));
    }
    if (dataSet.getElement(group, 0x1201) && dataSet.getElement(group, 0x1202) &&
        dataSet.getElement(group, 0x1203)) {
        // Each channel is the high byte of its 16-bit value.
        overlay.setColor(dataSet.getUShort(group, 0x1201) >> 8, dataSet.getUShort(group, 0x1202) >> 8,
                         dataSet.getUShort(group, 0x1203) >> 8);
    }
}

} // namespace

void ImageOverlayList::readDataSet(const SFDicomFile& dataSet) {
    for (unsigned g = 0x6000; g <= 0x60FE; g += 2) {
        const auto group = static_cast<std::uint16_t>(g);
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        if (!dataSet.getOverlayData(data, length, group) || data == nullptr || length == 0) {
            return;
        }
        const int rows = dataSet.getUShort(group, 0x0010);
        const int columns = dataSet.getUShort(group, 0x0011);
        const int originRow = static_cast<std::int16_t>(dataSet.getUShort(group, 0x0050, 0));
        const int originColumn = static_cast<std::int16_t>(dataSet.getUShort(group, 0x0050, 1));
        auto overlay = std::make_unique<ImageOverlay>();
        overlay->setup(dataSet.getString(group, 0x0040), originColumn, originRow, columns, rows, data,
                       length);
        overlay->setActivationLayer(dataSet.getString(group, 0x1001));
        overlay->setDescription(dataSet.getString(group, 0x0022));
        readColours(dataSet, group, *overlay);
        push_back(std::move(overlay));
    }
}

std::unique_ptr<ImageOverlayList> ImageOverlayList::clone() const {
    auto copy = std::make_unique<ImageOverlayList>();
    for (const auto& overlay : *this) {
        copy->push_back(overlay->clone());
    }
    return copy;
}
