#include "imagerec/internal/DataSetText.h"

#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"

namespace imagerec_internal {

namespace {

const MultibyteCtrl* charsetOf(const SFElementSet& set) {
    const auto* file = dynamic_cast<const SFDicomFile*>(&set);
    return file ? file->getCharsetControl() : nullptr;
}

} // namespace

DataSetText::DataSetText(const SFElementSet& set) : m_set(set), m_charset(charsetOf(set)) {}

std::string DataSetText::stored(std::uint16_t group, std::uint16_t element) const {
    return util::trimRight(m_set.getString(group, element));
}

std::string DataSetText::converted(std::uint16_t group, std::uint16_t element) const {
    return util::trimRight(m_set.getString(group, element, m_charset));
}

std::string DataSetText::paddedTime(std::uint16_t group, std::uint16_t element) const {
    std::string time = stored(group, element);
    if (time.size() == 4)
        time += "00";
    return time;
}

} // namespace imagerec_internal
