#include "image/RealWorldValueMapping.h"

#include <optional>

#include "core/text/TextUtil.h"
#include "dicom/SFElementBase.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"

namespace {

/// The first 16-bit value of a mapped-value element, sign-extended for signed pixels.
std::optional<std::int32_t> mappedValue(const SFElementSet& item, std::uint16_t element, bool isSigned) {
    const SFElementBase* value = item.getElement(0x0040, element);
    if (value == nullptr || value->getLength(0) < 2)
        return std::nullopt;
    const std::uint16_t raw = value->getUShort(0);
    return isSigned ? std::int32_t{static_cast<std::int16_t>(raw)} : std::int32_t{raw};
}

std::string trimmed(const SFElementSet& set, std::uint16_t group, std::uint16_t element) {
    return util::trimRight(set.getString(group, element));
}

} // namespace

bool RealWorldValueMapping::map(double& out, std::int32_t stored, std::string* labelOut,
                                std::string* explanationOut, std::string* codeValueOut,
                                std::string* codeMeaningOut) const {
    if (stored < first || stored > last)
        return false;
    const auto offset = static_cast<std::size_t>(std::int64_t{stored} - first);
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
    const bool isSigned = dataSet.getUShort(0x0028, 0x0103) != 0;
    const SFElementSQ* sequence = dataSet.getSequence(0x0040, 0x9096);
    if (sequence == nullptr)
        return mappings;
    const int count = sequence->getItemCount();
    for (int i = 0; i < count; ++i) {
        const SFElementSet* item = sequence->getItemAt(i);
        if (item == nullptr || item->getElement(0x0040, 0x9212) != nullptr)
            continue;
        const auto first = mappedValue(*item, 0x9216, isSigned);
        const auto last = mappedValue(*item, 0x9211, isSigned);
        if (!(first && last) && count != 1)
            continue;
        RealWorldValueMapping mapping;
        mapping.first = first.value_or(INT32_MIN);
        mapping.last = last.value_or(INT32_MAX);
        mapping.intercept = item->getDouble(0x0040, 0x9224);
        mapping.slope = item->getDouble(0x0040, 0x9225);
        mapping.label = trimmed(*item, 0x0040, 0x9210);
        mapping.explanation = trimmed(*item, 0x0028, 0x3003);
        if (const SFElementSet* units = item->getSequenceItem(0x0040, 0x08EA, 0)) {
            mapping.unitsCodeValue = trimmed(*units, 0x0008, 0x0100);
            mapping.unitsCodeMeaning = trimmed(*units, 0x0008, 0x0104);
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
