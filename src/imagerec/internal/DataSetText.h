#pragma once

#include <string>

#include "dicom/SFElementSet.h"

class MultibyteCtrl;

namespace imagerec_internal {

/// Reads a data set's values as the converters store them: without trailing white space, as
/// stored or converted through the set's own character set (a whole file's converter; a bare
/// set has none).
class DataSetText {
public:
    explicit DataSetText(const SFElementSet& set);

    std::string stored(DicomTag tag) const;
    std::string converted(DicomTag tag) const;
    /// A four-digit time HHMM gets the seconds "00".
    std::string paddedTime(DicomTag tag) const;
    const SFElementSet& set() const { return m_set; }
    const MultibyteCtrl* charset() const { return m_charset; }

private:
    const SFElementSet& m_set;
    const MultibyteCtrl* m_charset;
};

} // namespace imagerec_internal
