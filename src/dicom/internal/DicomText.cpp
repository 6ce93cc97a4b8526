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

std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t p = text.find(delimiter, start);
        if (p == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, p - start));
        start = p + 1;
    }
}

}  // namespace dicom_internal
