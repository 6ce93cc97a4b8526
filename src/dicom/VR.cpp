/*
 * Packs a text's first two characters into a code and back, so "UI" gives 0x4955 and returns.
 */
#include "dicom/VR.h"

namespace vr {

std::uint16_t fromText(const char* text) {
    if (!text || !text[0] || !text[1]) {
        return 0;
    }
    return code(text[0], text[1]);
}

std::string toText(std::uint16_t c) {
    if (c == 0) {
        return {};
    }
    return std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
}

} // namespace vr
