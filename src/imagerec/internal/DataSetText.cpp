#include "imagerec/internal/DataSetText.h"

#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "platform/os/Utf8.h"

namespace imagerec_internal {

namespace {

const MultibyteCtrl* charsetOf(const SFElementSet& set) {
    const auto* file = dynamic_cast<const SFDicomFile*>(&set);
    return file ? file->getCharsetControl() : nullptr;
}

} // namespace

DataSetText::DataSetText(const SFElementSet& set) : m_set(set), m_charset(charsetOf(set)) {}

std::string DataSetText::stored(DicomTag tag) const {
    return util::trimRight(storedAt(tag.group, tag.element));
}

std::string DataSetText::storedAt(std::uint16_t group, std::uint16_t element) const {
    std::string text = m_set.getString(group, element);
    // Bytes of the file's own character set in a text read as stored (an accented station
    // name of an ISO_IR 100 file) are no text of this program, whose texts are UTF-8, and a
    // UTF-8 database refuses them: such a text is read through the character set.
    if (m_charset != nullptr && !platform::isValidUtf8(text)) {
        text = m_set.getString(group, element, m_charset);
    }
    return text;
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
