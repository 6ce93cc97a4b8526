#pragma once

#include <cstdint>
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

    /// The value as stored, without trailing white space; a value that is not UTF-8 (bytes of
    /// the set's character set) converted as converted() does.
    std::string stored(DicomTag tag) const;
    /// The same, untrimmed, of any element.
    std::string storedAt(std::uint16_t group, std::uint16_t element) const;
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
