// What the items of a parsed data set take from the sets around them.
#include <array>

#include "core/i18n/MultibyteCtrl.h"
#include "dicom/SFElement.h"
#include "dicom/SFElementSet.h"
#include "dicom/Tags.h"
#include "dicom/VR.h"

namespace {

// The attributes whose VR the dictionary gives as "US or SS" and whose values are pixel values:
// signed exactly when Pixel Representation says the pixels are. The look-up table descriptors
// are left out, as the standard reads their first and third values unsigned whatever the pixels.
constexpr std::array<DicomTag, 17> kPixelValueTags = {{
    tags::kPerimeterValue,
    tags::kSmallestValidPixelValue,
    tags::kLargestValidPixelValue,
    tags::kSmallestImagePixelValue,
    tags::kLargestImagePixelValue,
    tags::kSmallestPixelValueInSeries,
    tags::kLargestPixelValueInSeries,
    tags::kSmallestImagePixelValueInPlane,
    tags::kLargestImagePixelValueInPlane,
    tags::kPixelPaddingValue,
    tags::kPixelPaddingRangeLimit,
    tags::kZeroVelocityPixelValue,
    tags::kMappedPixelValue,
    tags::kRealWorldValueLastValueMapped,
    tags::kRealWorldValueFirstValueMapped,
    tags::kHistogramFirstBinValue,
    tags::kHistogramLastBinValue,
}};

bool isPixelValueTag(std::uint16_t group, std::uint16_t element) {
    const DicomTag tag{group, element};
    for (const DicomTag& known : kPixelValueTags) {
        if (known == tag) {
            return true;
        }
    }
    return false;
}

} // namespace

void SFElementSet::settleItems(const std::shared_ptr<const MultibyteCtrl>& inherited, int pixelRepresentation,
                               bool implicitVR, int depth) {
    if (depth > 0) {
        const SFElementBase* declared = getElement(tags::kSpecificCharacterSet);
        m_itemCharset = declared
                            ? std::make_shared<const MultibyteCtrl>(declared->toString(nullptr, 0, false))
                            : inherited;
    }
    if (const SFElementBase* own = getElement(tags::kPixelRepresentation); own && own->getLength(0) >= 2) {
        pixelRepresentation = own->getUShort(0);
    }
    const bool signedPixelValues = implicitVR && pixelRepresentation == 1;
    for (const auto& group : m_groups) {
        if (!signedPixelValues && !group->mayHoldItems()) {
            continue;
        }
        for (SFElementBase* e : group->elements()) {
            const std::uint16_t code = e->vr();
            if (signedPixelValues && code == vr::US && isPixelValueTag(e->group(), e->element()) &&
                dynamic_cast<SFElement*>(e) != nullptr) {
                e->setVRCode(vr::SS);
            }
            // Only sequences and elements of unknown VR (a UN value parsed as items) hold items.
            const bool mayHoldItems = code == vr::SQ || code == vr::UN || code == 0;
            SFElementSetList* items = mayHoldItems ? e->getItems() : nullptr;
            if (items == nullptr) {
                continue;
            }
            // A UN value's items are implicit little endian whatever the stream around them.
            const bool itemsImplicit = implicitVR || e->vr() == vr::UN;
            for (SFElementSet* item : *items) {
                item->settleItems(m_itemCharset, pixelRepresentation, itemsImplicit, depth + 1);
            }
        }
    }
}
