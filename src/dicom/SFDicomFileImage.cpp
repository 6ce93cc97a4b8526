// The attributes that govern display, each read with its fallback order over several attributes.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/streams/MemZubStream.h"
#include "core/system/SyncDataBuffer.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/internal/DicomText.h"

namespace {

constexpr std::uint16_t kFunctionalGroups = 0x5200;
constexpr std::uint16_t kShared = 0x9229;
constexpr std::uint16_t kPerFrame = 0x9230;

/// The text as a number; false when it is not one (blanks around it are allowed). "nan" and
/// "inf", which a decimal string never holds, are not numbers here: they would slip past the
/// minimum-width check into the display arithmetic.
bool toDouble(const std::string& text, double& value) {
    // Parsing goes into a local first, so value keeps what it held when the text is refused.
    double parsed = 0;
    if (!util::readWholeNumber(dicom_internal::trim(text), parsed) || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// A null set gives an empty string, just as a blank value does, so callers can pass the result of
// a functional group lookup straight in and test for empty().
std::string textOf(const SFElementSet* set, std::uint16_t group, std::uint16_t element) {
    return set ? dicom_internal::trim(set->getString(group, element)) : std::string();
}

/// The entries of a palette colour table, at most count: bytes for 8-bit entries; for 16-bit
/// ones the high bytes, or the low bytes of tables that hold 8-bit values in 16-bit words.
std::vector<std::uint8_t> paletteEntries(const SFElementBase* data, int bits, std::size_t count) {
    const std::uint8_t* bytes = data->getValue(0);
    // A null data pointer counts as length 0, so both branches below then yield an empty table
    // without reading through it.
    const std::size_t length = bytes ? static_cast<std::size_t>(data->getLength(0)) : 0;
    if (bits <= 8) {
        return std::vector<std::uint8_t>(bytes, bytes + std::min(count, length));
    }
    const std::size_t words = std::min(count, length / 2);
    // One non-zero high byte decides for the whole table. The words 0x0012 and 0x00FF alone give
    // 0x12 and 0xFF; with 0x1234 added, the three give their high bytes 0x00, 0x00 and 0x12.
    bool anyHigh = false;
    for (std::size_t i = 0; i < words; ++i) {
        anyHigh = anyHigh || bytes[2 * i + 1] != 0;
    }
    std::vector<std::uint8_t> entries(words);
    for (std::size_t i = 0; i < words; ++i) {
        entries[i] = bytes[2 * i + (anyHigh ? 1 : 0)];
    }
    return entries;
}

/// The entries of a segmented palette table (discrete and linear segments), at most count;
/// false for a segment type it does not know.
bool segmentedPaletteEntries(const SFElementBase* segmented, int bits, std::size_t size,
                             std::vector<std::uint8_t>& entries) {
    const std::uint8_t* bytes = segmented->getValue(0);
    const bool wide = bits > 8;
    const std::size_t count = static_cast<std::size_t>(segmented->getLength(0)) / (wide ? 2 : 1);
    // Indexes count table words, not bytes: a word is two bytes, low byte first, when wide, and
    // one byte otherwise.
    auto word = [&](std::size_t i) -> int {
        return wide ? bytes[2 * i] | (bytes[2 * i + 1] << 8) : bytes[i];
    };
    auto out = [&](int v) { return static_cast<std::uint8_t>(wide ? (v >> 8) & 0xFF : v & 0xFF); };
    std::size_t i = 0;
    // The last value put out, carried from segment to segment. It stays at full width, because a
    // linear segment that started from the reduced byte would interpolate from the wrong value.
    int previous = 0;
    // A segment needs both an opcode and a length, so a single word left over at the end is
    // ignored.
    while (entries.size() < size && i + 1 < count) {
        const int opcode = word(i);
        const std::size_t length = static_cast<std::size_t>(word(i + 1));
        i += 2;
        if (opcode == 0) {
            for (std::size_t k = 0; k < length && i < count; ++k, ++i) {
                previous = word(i);
                if (entries.size() < size) {
                    entries.push_back(out(previous));
                }
            }
        } else if (opcode == 1) {
            // A linear segment that breaks off before its end value is dropped; the entries
            // gathered so far still count as a success.
            if (i >= count) {
                break;
            }
            const int end = word(i++);
            // The segment runs from the previous value to its end value in length steps: the
            // previous value is not repeated and the end value is the last one put out.
            for (std::size_t k = 1; k <= length && entries.size() < size; ++k) {
                // From previous 0 to end 1000 with length 4, v is 250, 500, 750 and 1000, which a
                // wide table stores as the high bytes 0, 1, 2 and 3.
                double v = previous + (end - previous) * static_cast<double>(k) / static_cast<double>(length);
                entries.push_back(out(static_cast<int>(std::lround(v))));
            }
            // A segment of length 0 puts nothing out, so the next one still starts from the old
            // value, although the end word has been consumed.
            if (length > 0) {
                previous = end;
            }
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Fills at most n values, and fewer when the text has fewer tokens; the rest keep what the caller
// put there, so preset them. A token that is no number throws, with the values before it already
// stored.
void splitDoubles(const std::string& text, const char* delimiters, double* values, int n) {
    std::vector<std::string> tokens = util::tokenize(text, delimiters);
    for (int i = 0; i < n && i < static_cast<int>(tokens.size()); ++i) {
        std::string token = dicom_internal::trim(tokens[static_cast<std::size_t>(i)]);
        if (!util::readWholeNumber(token, values[i])) {
            throw std::invalid_argument("not a number: " + token);
        }
    }
}

// Looks in the first item of the shared groups for the first item of the wanted sequence; null
// when there is no shared item.
SFElementSet* SFElementSet::getSharedFunctionalGroup(std::uint16_t group, std::uint16_t element) const {
    SFElementSet* shared = getSequenceItem(kFunctionalGroups, kShared, 0);
    return shared ? shared->getSequenceItem(group, element, 0) : nullptr;
}

// Same lookup as getSharedFunctionalGroup, except that frame is used directly as the item index,
// so each frame has its own item.
SFElementSet* SFElementSet::getPerFrameFunctionalGroup(int frame, std::uint16_t group,
                                                       std::uint16_t element) const {
    SFElementSet* perFrame = getSequenceItem(kFunctionalGroups, kPerFrame, frame);
    return perFrame ? perFrame->getSequenceItem(group, element, 0) : nullptr;
}

bool SFElementSet::getWindowFromPixelRange(double& center, double& width) const {
    std::string smallest = textOf(this, 0x0028, 0x0108);
    std::string largest = textOf(this, 0x0028, 0x0109);
    // The two limits are replaced as a pair: if either series-wide value is missing, both come
    // from the image's own values, so a window never mixes the two ranges.
    if (smallest.empty() || largest.empty()) {
        smallest = textOf(this, 0x0028, 0x0106);
        largest = textOf(this, 0x0028, 0x0107);
    }
    double lo, hi;
    if (!toDouble(smallest, lo) || !toDouble(largest, hi) || lo == hi) {
        return false;
    }
    center = (lo + hi) / 2;
    // Limits 100 and 1100 give centre 600 and width 1000. The absolute value copes with limits
    // stored in reverse, and a range narrower than 1, such as 0.4, is widened to 1. Equal limits
    // were refused above.
    width = std::max(1.0, std::fabs(hi - lo));
    return true;
}

// Finds the window with number windowIndex, counted from 0. The frame's own functional group comes
// first, then the shared one, then the top-level attributes. On false, center and width are left
// untouched.
bool SFDicomFile::getWindowCenterWidth(double& center, double& width, int frame, int windowIndex) const {
    std::string photometric = getTrimmedString(0x0028, 0x0004);
    std::transform(photometric.begin(), photometric.end(), photometric.begin(), ::toupper);
    // A photometric value that is absent also ends here and gets the fixed window, which covers
    // the 8-bit range 0 to 255.
    if (photometric != "MONOCHROME1" && photometric != "MONOCHROME2") {
        center = 128;
        width = 256;
        return true;
    }
    const SFElementSet* voi = getPerFrameFunctionalGroup(frame, 0x0028, 0x9132);
    if (!voi) {
        voi = getSharedFunctionalGroup(0x0028, 0x9132);
    }
    std::string centers = textOf(voi, 0x0028, 0x1050);
    std::string widths = textOf(voi, 0x0028, 0x1051);
    // Centre and width are taken from the same source, so a group that has just one of them is
    // passed over entirely.
    if (centers.empty() || widths.empty()) {
        centers = textOf(this, 0x0028, 0x1050);
        widths = textOf(this, 0x0028, 0x1051);
    }
    if (centers.empty() || widths.empty()) {
        return false;
    }
    auto c = util::tokenize(centers, "\\");
    auto w = util::tokenize(widths, "\\");
    // An index must exist in both lists: two centres with a single width offer window 0 alone.
    if (windowIndex < 0 || static_cast<std::size_t>(windowIndex) >= std::min(c.size(), w.size())) {
        return false;
    }
    double cv, wv;
    if (!toDouble(c[static_cast<std::size_t>(windowIndex)], cv) ||
        !toDouble(w[static_cast<std::size_t>(windowIndex)], wv)) {
        return false;
    }
    // Without a dictionary the narrowest accepted width is 1.
    double minimum = m_dictionary ? m_dictionary->minimumWindowWidth : 1.0;
    if (wv < minimum) {
        return false;
    }
    center = cv;
    width = wv;
    return true;
}

// Picks a spacing text by m_spacingRule, falls back to the ultrasound region and then to the
// functional groups, and may divide by a magnification. The first switch chooses that
// magnification m, the second the attribute and whether to divide. Rules -1, 3 and 4 never divide,
// so m has no effect there. On false the outputs are unchanged.
bool SFDicomFile::getPixelSpacing(double& columnSpacing, double& rowSpacing, int frame) const {
    const std::string pixel = textOf(this, 0x0028, 0x0030);
    const std::string imager = textOf(this, 0x0018, 0x1164);
    const double factor = getDouble(0x0018, 0x1114);
    const double toPatient = getDouble(0x0018, 0x1111);
    // Source-to-detector over source-to-patient distance: 1000 and 800 give 1.25. A result of 0
    // means no magnification is known, which the m != 0 tests below rely on.
    const double geometric = toPatient == 0 ? 0 : getDouble(0x0018, 0x1110) / toPatient;
    double m;
    switch (m_spacingRule) {
    case 5:
    case 6:
        m = geometric;
        break;
    case 7:
    case 8:
        m = factor != 0 ? factor : geometric;
        break;
    default:
        m = factor;
        break;
    }
    auto pixelFirst = [&] { return pixel.empty() ? imager : pixel; };
    auto imagerFirst = [&] { return imager.empty() ? pixel : imager; };
    std::string chosen;
    bool divide = false;
    switch (m_spacingRule) {
    case 4:
        chosen = imagerFirst();
        break;
    case 3:
    case -1:
        chosen = pixelFirst();
        break;
    case 2:
    case 6:
    case 8:
        // Magnification applies to the spacing at the detector alone: 0.2 divided by 1.25 gives
        // 0.16. Without it, rules 2, 6 and 8 still prefer the imager value, whereas the default
        // branch prefers the pixel value.
        divide = !imager.empty() && m != 0;
        chosen = divide ? imager : imagerFirst();
        break;
    default:
        divide = !imager.empty() && m != 0;
        chosen = divide ? imager : pixelFirst();
        break;
    }
    // An empty choice implies that divide is false, since dividing requires an imager value. The
    // fallback sources below are therefore never scaled.
    if (chosen.empty()) {
        if (const SFElementSet* region = getSequenceItem(0x0018, 0x6011, 0)) {
            // Both axes must be in centimetres (unit code 3); the factor 10 turns them into
            // millimetres, so 0.05 becomes 0.5.
            if (region->getUShort(0x0018, 0x6024) == 3 && region->getUShort(0x0018, 0x6026) == 3) {
                columnSpacing = region->getDouble(0x0018, 0x602C) * 10;
                rowSpacing = region->getDouble(0x0018, 0x602E) * 10;
                return true;
            }
        }
        // Here the shared group is asked before the frame's own, the reverse of
        // getWindowCenterWidth.
        chosen = textOf(getSharedFunctionalGroup(0x0028, 0x9110), 0x0028, 0x0030);
        if (chosen.empty()) {
            chosen = textOf(getPerFrameFunctionalGroup(frame, 0x0028, 0x9110), 0x0028, 0x0030);
        }
        if (chosen.empty()) {
            return false;
        }
    }
    double values[2] = {0, 0};
    try {
        splitDoubles(chosen, "\\", values, 2);
    } catch (const std::exception&) {
        return false;
    }
    // The attribute holds the row spacing first, while the parameters of this method put the
    // column spacing first.
    rowSpacing = values[0];
    columnSpacing = values[1];
    if (divide) {
        rowSpacing /= m;
        columnSpacing /= m;
    }
    return true;
}

// Fills table, which must have room for 2 to the power sizeExponent bytes, with one colour
// channel. The channel number 0 to 2 is added to the base tags of the descriptor, the plain data
// and the segmented data. Plain data wins over segmented data. On false the table is not written.
bool SFDicomFile::getPaletteLUT(std::uint8_t* table, int sizeExponent, int colour) const {
    if (sizeExponent < 0 || sizeExponent > 16 || colour < 0 || colour > 2) {
        return false;
    }
    const std::size_t size = std::size_t{1} << sizeExponent;
    const auto c = static_cast<std::uint16_t>(colour);
    const auto descriptor = static_cast<std::uint16_t>(0x1101 + c);
    // The descriptor: entry count (0 stands for 65536), the first pixel value mapped, bits.
    const std::size_t count =
        getUShort(0x0028, descriptor, 0) == 0 ? 65536 : getUShort(0x0028, descriptor, 0);
    const std::size_t first = getUShort(0x0028, descriptor, 1);
    const int bits = getUShort(0x0028, descriptor, 2);
    std::vector<std::uint8_t> entries;
    if (const SFElementBase* data = getElement(0x0028, static_cast<std::uint16_t>(0x1201 + c))) {
        entries = paletteEntries(data, bits, count);
    } else {
        const SFElementBase* segmented = getElement(0x0028, static_cast<std::uint16_t>(0x1221 + c));
        if (!segmented || !segmented->getValue(0) ||
            !segmentedPaletteEntries(segmented, bits, count, entries)) {
            return false;
        }
    }
    std::fill(table, table + size, 0);
    // An element without usable entries still succeeds, leaving the table all zero.
    if (entries.empty()) {
        return true;
    }
    // Both count and size are at least 1, so entries is not empty afterwards and size() - 1 below
    // cannot wrap. Entries past size could not be reached by any value anyway.
    entries.resize(std::min(count, size), 0); // entries the data lacks read as 0
    // Values below the first mapped one take the first entry, values past the last the last.
    for (std::size_t value = 0; value < size; ++value) {
        // With first 10 and 4 entries, value 5 takes entry 0, value 12 entry 2 and value 40 entry
        // 3.
        const std::size_t index = value < first ? 0 : std::min(value - first, entries.size() - 1);
        table[value] = entries[index];
    }
    return true;
}

// Hands out the first fragment of the overlay. The pointer leads into the element's own buffer, so
// it is good only while the file keeps that fragment.
bool SFDicomFile::getOverlayData(const std::uint8_t*& data, std::uint32_t& length,
                                 std::uint16_t overlayGroup) const {
    const auto* overlay = dynamic_cast<const SFElementOBOW*>(getElement(overlayGroup, 0x3000));
    if (!overlay || overlay->getFragmentCount() == 0) {
        return false;
    }
    data = overlay->getFragment(0)->bytes.get();
    length = overlay->getFragment(0)->length;
    return true;
}

bool SFDicomFile::getPixelFragment(const std::uint8_t*& data, std::uint32_t& length, int index) const {
    const auto* pixels = dynamic_cast<const SFElementOBOW*>(getElement(0x7FE0, 0x0010));
    const auto* fragment =
        pixels && index >= 0 ? pixels->getFragment(static_cast<std::size_t>(index)) : nullptr;
    // A fragment can exist without its bytes being held, and that counts as a failure here;
    // loadPixelFragment is the way that takes a stream. As with overlays, the pointer handed out
    // is borrowed from the element.
    if (!fragment || !fragment->bytes) {
        return false;
    }
    data = fragment->bytes.get();
    length = fragment->length;
    return true;
}

bool SFDicomFile::loadPixelFragment(util::SyncDataBuffer& buffer, ZubStream& stream, int index) const {
    const auto* pixels = dynamic_cast<const SFElementOBOW*>(getElement(0x7FE0, 0x0010));
    // The cast gives null both for a missing element and for one held in another class, so either
    // case ends as false.
    return pixels && pixels->loadFrame(buffer, stream, index);
}
