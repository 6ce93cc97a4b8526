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

std::string DataSetText::stored(DicomTag tag) const {
    return util::trimRight(m_set.getString(tag));
}

std::string DataSetText::converted(DicomTag tag) const {
    return util::trimRight(m_set.getString(tag, m_charset));
}

std::string DataSetText::paddedTime(DicomTag tag) const {
    std::string time = stored(tag);
    if (time.size() == 4)
        time += "00";
    return time;
}

} // namespace imagerec_internal
