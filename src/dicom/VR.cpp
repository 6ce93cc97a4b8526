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

bool isShortForm(std::uint16_t c) {
    switch (c) {
    case AE:
    case AS:
    case AT:
    case CS:
    case DA:
    case DS:
    case DT:
    case FD:
    case FL:
    case IS:
    case LO:
    case LT:
    case PN:
    case SH:
    case SL:
    case SS:
    case ST:
    case TM:
    case UI:
    case UL:
    case US:
        return true;
    default:
        return false;
    }
}

bool isBulk(std::uint16_t c) {
    switch (c) {
    case OB:
    case OW:
    case OF:
    case UT:
    case OD:
    case OL:
    case OV:
    case UC:
    case UR:
        return true;
    default:
        return false;
    }
}

bool isText(std::uint16_t c) {
    switch (c) {
    case AE:
    case AS:
    case CS:
    case DA:
    case DS:
    case DT:
    case IS:
    case LO:
    case LT:
    case PN:
    case SH:
    case ST:
    case TM:
    case UI:
        return true;
    default:
        return false;
    }
}

int binarySize(std::uint16_t c) {
    switch (c) {
    case US:
    case SS:
        return 2;
    case UL:
    case SL:
    case FL:
    case AT:
        return 4;
    case FD:
    case SV:
    case UV:
        return 8;
    default:
        return 0;
    }
}

int swapUnit(std::uint16_t c) {
    switch (c) {
    case US:
    case SS:
    case OW:
    case AT:
        return 2;
    case UL:
    case SL:
    case FL:
    case OF:
    case OL:
        return 4;
    case FD:
    case SV:
    case UV:
    case OD:
    case OV:
        return 8;
    default:
        return 0;
    }
}

} // namespace vr
