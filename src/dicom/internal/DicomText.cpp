#include "dicom/internal/DicomText.h"

namespace dicom_internal {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
}  // namespace

std::string trimRight(std::string text) {
    std::size_t n = text.size();
    while (n > 0 && isBlank(text[n - 1])) {
        --n;
    }
    text.resize(n);
    return text;
}

std::string trim(const std::string& text) {
    std::size_t b = 0;
    while (b < text.size() && isBlank(text[b])) {
        ++b;
    }
    return trimRight(text.substr(b));
}

}  // namespace dicom_internal
