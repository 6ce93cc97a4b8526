/*
 * Formats a tag as eight fixed-width hexadecimal digits, zero-padded.
 */
#include "dicom/DicomTag.h"

#include <cstdio>

std::string DicomTag::hexKey() const {
    // Eight digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof(text), "%04X%04X", group, element);
    return text;
}
