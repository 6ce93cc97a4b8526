#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A data element tag with the VR the data dictionary gives it. The named constants of every
/// dictionary entry are in "dicom/Tags.h" (`tags::kPatientName`); two tags are equal when their
/// numbers are, whatever VR they carry.
struct DicomTag {
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    /// The two VR letters of the dictionary ("**" for the item delimiters).
    char vr[3] = "UN";

    constexpr std::uint32_t value() const { return static_cast<std::uint32_t>(group) << 16 | element; }
    /// The same element in another group of a repeating group (the overlays' 60xx): the named
    /// constant carries the first group.
    constexpr DicomTag inGroup(std::uint16_t other) const {
        DicomTag tag = *this;
        tag.group = other;
        return tag;
    }
    /// The upper-case hexadecimal form "GGGGEEEE" that DICOM JSON and QIDO query keys use.
    std::string hexKey() const;
    /// The attribute keyword ("PatientName"), the other form QIDO accepts; empty when the
    /// dictionary has none for this tag.
    std::string_view keyword() const;

    friend constexpr bool operator==(const DicomTag& a, const DicomTag& b) {
        return a.group == b.group && a.element == b.element;
    }
};
