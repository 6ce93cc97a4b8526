/*
 * Reads the linear real world value items of a data set and applies them to stored pixel values.
 * The reader turns each usable sequence item into a mapping with a closed range of stored values,
 * reading the range ends as signed or unsigned in step with the pixels. The lookup then asks the
 * mappings in sequence order, so where ranges overlap the earlier item wins.
 */
#include "image/RealWorldValueMapping.h"

#include <optional>

#include "core/text/TextUtil.h"
#include "dicom/SFElementBase.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "dicom/Tags.h"

namespace {

/// The first 16-bit value of a mapped-value element, sign-extended for signed pixels.
std::optional<std::int32_t> mappedValue(const SFElementSet& item, DicomTag tag, bool isSigned) {
    // The pixel representation decides the reading: 0xFFFF is -1 for signed pixels and 65535 for
    // unsigned ones. An element shorter than two bytes counts as absent.
    const SFElementBase* value = item.getElement(tag);
    if (value == nullptr || value->getLength(0) < 2)
        return std::nullopt;
    const std::uint16_t raw = value->getUShort(0);
    return isSigned ? std::int32_t{static_cast<std::int16_t>(raw)} : std::int32_t{raw};
}

std::string trimmed(const SFElementSet& set, DicomTag tag) {
    return util::trimRight(set.getString(tag));
}

} // namespace

bool RealWorldValueMapping::map(double& out, std::int32_t stored, std::string* labelOut,
                                std::string* explanationOut, std::string* codeValueOut,
                                std::string* codeMeaningOut) const {
    if (stored < first || stored > last)
        return false;
    // The subtraction is done in 64 bits because an open range starts at INT32_MIN: stored 100
    // then gives 2147483748, which an int cannot hold.
    const auto offset = static_cast<std::size_t>(std::int64_t{stored} - first);
    // A stored value past the end of a short table falls back to the linear formula.
    out = !table.empty() && offset < table.size() ? table[offset] : stored * slope + intercept;
    if (labelOut)
        *labelOut = label;
    if (explanationOut)
        *explanationOut = explanation;
    if (codeValueOut)
        *codeValueOut = unitsCodeValue;
    if (codeMeaningOut)
        *codeMeaningOut = unitsCodeMeaning;
    return true;
}

std::vector<RealWorldValueMapping> readRealWorldValueMappings(const SFElementSet& dataSet) {
    std::vector<RealWorldValueMapping> mappings;
    const bool isSigned = dataSet.getUShort(tags::kPixelRepresentation) != 0;
    const SFElementSQ* sequence = dataSet.getSequence(tags::kRealWorldValueMappingSequence);
    if (sequence == nullptr)
        return mappings;
    const int count = sequence->getItemCount();
    for (int i = 0; i < count; ++i) {
        const SFElementSet* item = sequence->getItemAt(i);
        if (item == nullptr || item->getElement(tags::kRealWorldValueLUTData) != nullptr)
            continue;
        const auto first = mappedValue(*item, tags::kRealWorldValueFirstValueMapped, isSigned);
        const auto last = mappedValue(*item, tags::kRealWorldValueLastValueMapped, isSigned);
        // The count covers the whole sequence, skipped table items included, so a linear item
        // without a range is dropped even when its only neighbour is a table item.
        if (!(first && last) && count != 1)
            continue;
        RealWorldValueMapping mapping;
        mapping.first = first.value_or(INT32_MIN);
        mapping.last = last.value_or(INT32_MAX);
        mapping.intercept = item->getDouble(tags::kRealWorldValueIntercept);
        mapping.slope = item->getDouble(tags::kRealWorldValueSlope);
        mapping.label = trimmed(*item, tags::kLUTLabel);
        mapping.explanation = trimmed(*item, tags::kLUTExplanation);
        if (const SFElementSet* units = item->getSequenceItem(tags::kMeasurementUnitsCodeSequence, 0)) {
            mapping.unitsCodeValue = trimmed(*units, tags::kCodeValue);
            mapping.unitsCodeMeaning = trimmed(*units, tags::kCodeMeaning);
        }
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

bool mapRealWorldValue(const std::vector<RealWorldValueMapping>& mappings, std::int32_t stored, double& out,
                       std::string* label, std::string* explanation, std::string* codeValue,
                       std::string* codeMeaning) {
    for (const RealWorldValueMapping& mapping : mappings)
        if (mapping.map(out, stored, label, explanation, codeValue, codeMeaning))
            return true;
    return false;
}
