/*
 * Cuts blanks off text values and reads short hexadecimal numbers. The string versions take their
 * result from the view versions, so both agree on what counts as blank.
 */
#include "dicom/internal/DicomText.h"

namespace dicom_internal {

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}
} // namespace

std::string trimRight(std::string text) {
    // The view looks into text itself, so only its size is used, and the cut happens in place.
    text.resize(trimmedRight(text).size());
    return text;
}

std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string trim(const std::string& text) {
    return std::string(trimmed(text));
}

// The result points into the caller's characters, which must outlive it; all-blank text gives an
// empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::uint16_t parseHex4(std::string_view text) {
    std::uint32_t value = 0;
    // Shorter text gives a smaller number: "1F" reads as 0x001F, and no digits give 0.
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace dicom_internal
