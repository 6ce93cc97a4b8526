// The icon check of a saved image: an Icon Image Sequence copied from the image's own file may
// hold pixel data in another encoding than the file being written. A raw icon of the right size
// stays; a compressed one is decoded and stored raw; anything else is removed.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "core/files/LogWriter.h"
#include "core/system/SyncDataBuffer.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "image/ZubImage.h"
#include "imagerec/internal/IconCheck.h"
#include "platform/gfx/WinTypes.h"

namespace imagerec_internal {

namespace {

/// Writes "ImageDicomConvUtil::save(<number>) <text>"; the number tells the statements apart.
void logLine(LogWriter* logger, int level, int number, const std::string& text) {
    if (!logger)
        return;
    logger->write(level, "ImageDicomConvUtil::save(" + std::to_string(number) + ") " + text, std::string());
}

const char* compressionName(int kind) {
    static const char* const kNames[] = {"Other",   "JPEG8",     "JPEG12", "JPEG LossLess", "JPEG Enhance",
                                         "JPEG LS", "JPEG 2000", "MPEG2",  "RLE LossLess"};
    if (kind == -1)
        return "Type NONE";
    return kind >= 0 && kind <= 8 ? kNames[kind] : "Other";
}

const char* endianName(int endian) {
    static const char* const kNames[] = {"IMPLICIT", "EXPLICIT LITTLE", "EXPLICIT BIG"};
    return endian >= 0 && endian <= 2 ? kNames[endian] : "Other";
}

/// The image factory's photometric code of an icon's Photometric Interpretation; 0 for a text
/// it does not know.
int photometricCode(const std::string& text) {
    static const struct {
        const char* text;
        int code;
    } kCodes[] = {
        {"MONOCHROME1", 1}, {"MONOCHROME2", 1}, {"RGB", 2},      {"PALETTE COLOR", 2}, {"HSV", 3},
        {"ARGB", 4},        {"CMYK", 5},        {"YBR_FULL", 6}, {"YBR_FULL_422", 7},  {"YBR_PARTIAL_422", 8},
        {"YBR_RCP", 9},     {"YBR_ICT", 10},    {"YBR_RCT", 11}};
    for (const auto& entry : kCodes)
        if (text == entry.text)
            return entry.code;
    return 0;
}

/// What an icon item says about its pixels.
struct IconLayout {
    int rows = 0;
    int columns = 0;
    int samples = 0;
    int bitsStored = 0;
    int bitsAllocated = 0;
    bool isSigned = false;
    int planar = 0;
    int photometric = 0;
    std::string photometricText;
    /// Bytes of the raw pixels, worked out in 64 bits from values the item states.
    std::int64_t rawSize() const {
        return static_cast<std::int64_t>(bitsAllocated / 8) * samples * columns * rows;
    }
    /// Values a US attribute can hold and the image factory can make an image of; anything
    /// else (a negative or absurd size) makes the icon unusable.
    bool isPlausible() const {
        return rows > 0 && rows <= 0xFFFF && columns > 0 && columns <= 0xFFFF && samples >= 1 &&
               samples <= 4 && (bitsAllocated == 8 || bitsAllocated == 16) && bitsStored >= 1 &&
               bitsStored <= bitsAllocated && rawSize() <= static_cast<std::int64_t>(UINT32_MAX);
    }
};

/// The item's layout; false when a value is missing.
bool readLayout(const SFElementSet& item, IconLayout& layout) {
    struct Field {
        DicomTag tag;
        int* value;
    };
    int representation = 0;
    const Field fields[] = {{tags::kRows, &layout.rows},
                            {tags::kColumns, &layout.columns},
                            {tags::kSamplesPerPixel, &layout.samples},
                            {tags::kBitsStored, &layout.bitsStored},
                            {tags::kBitsAllocated, &layout.bitsAllocated},
                            {tags::kPixelRepresentation, &representation}};
    for (const Field& field : fields) {
        const std::string text = item.getTrimmedString(field.tag);
        if (text.empty())
            return false;
        *field.value = util::readLeadingNumber<int>(text);
    }
    layout.isSigned = representation == 1;
    if (layout.samples > 1) {
        const std::string planar = item.getTrimmedString(tags::kPlanarConfiguration);
        if (planar.empty())
            return false;
        layout.planar = util::readLeadingNumber<int>(planar);
    }
    layout.photometricText = util::trim(item.getString(tags::kPhotometricInterpretation));
    for (char& c : layout.photometricText)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    layout.photometric = photometricCode(layout.photometricText);
    return true;
}

/// The first fragment of the item's pixel data; null when there is none.
const SFElementOBOW::FrameData* firstFragment(const SFElementSet& item) {
    const auto* pixels = dynamic_cast<const SFElementOBOW*>(item.getElement(tags::kPixelData));
    return pixels ? pixels->getFragment(0) : nullptr;
}

bool looksLikeJpeg(const SFElementOBOW::FrameData& fragment) {
    return fragment.length >= 2 && fragment.bytes && fragment.bytes[0] == 0xFF && fragment.bytes[1] != 0x00 &&
           fragment.bytes[1] != 0xFF;
}

std::unique_ptr<ZubImage> decode(const IconLayout& layout, int kind,
                                 const SFElementOBOW::FrameData& fragment) {
    try {
        auto image = ZubImage::create(2, {layout.columns, layout.rows}, layout.samples, layout.bitsStored,
                                      layout.bitsAllocated, layout.isSigned, false, layout.planar, kind,
                                      layout.photometric, fragment.bytes.get(), fragment.length, nullptr, 8,
                                      nullptr, 0, true);
        return image && image->hasPixels() ? std::move(image) : nullptr;
    } catch (const std::exception&) {
        return nullptr; // a decoder failure only means that the icon cannot be used
    }
}

/// Puts the decoded pixels into the item as raw pixel data; false when there are none.
bool replacePixels(SFElementSet& item, ZubImage& decoded, const IconLayout& layout, int kind) {
    util::SyncDataBuffer buffer;
    decoded.extractRotated(buffer, false, 0, false, platform::gfx::RECT{});
    if (buffer.getCount() <= 0)
        return false;
    item.removeElement(tags::kPixelData);
    auto* pixels = dynamic_cast<SFElementOBOW*>(
        item.createElement(tags::kPixelData, layout.bitsStored > 8 ? "OW" : "OB"));
    if (!pixels)
        return false;
    pixels->clearFragments();
    pixels->setValue(buffer.getData(), static_cast<std::uint32_t>(buffer.getCount()));
    // The JPEG decoder hands colour pixels over as interleaved RGB: a YBR or planar label
    // left on them would make every reader show wrong colours.
    if (kind >= 1 && kind <= 6 && decoded.samplesPerPixel() == 3) {
        if (layout.photometricText.rfind("YBR", 0) == 0)
            item.setString(tags::kPhotometricInterpretation, "RGB");
        if (layout.planar != 0)
            item.setUShort(tags::kPlanarConfiguration, 0);
    }
    return true;
}

void removeIcon(LogWriter* logger, SFDicomFile& target) {
    if (SFElementSQ* sequence = target.getSequence(tags::kIconImageSequence))
        sequence->getItems()->clear();
    target.removeElement(tags::kIconImageSequence);
    logLine(logger, LOG_MESSAGE, 14, "The icon image sequence(0088,0200) removed.");
}

bool anyItemHoldsPixels(SFElementSQ& sequence) {
    for (int i = 0; i < sequence.getItemCount(); ++i)
        if (SFElementSet* item = sequence.getItemAt(i); item && item->hasPixelData())
            return true;
    return false;
}

} // namespace

void checkIconImageSequence(LogWriter* logger, SFDicomFile& target, const SFDicomFile* own, int endian) {
    SFElementSQ* sequence = target.getSequence(tags::kIconImageSequence);
    if (!sequence)
        return;
    const int kind = own ? own->getCompressionType() : target.getCompressionType();
    logLine(logger, LOG_DEBUG, 1,
            std::string("The image type different. endian=") + endianName(endian) +
                ", syntax=" + compressionName(kind));
    if (!anyItemHoldsPixels(*sequence))
        return removeIcon(logger, target);
    logLine(logger, LOG_DEBUG, 2, "The Icon Image Sequence has an image.");
    if (kind == -1) {
        logLine(logger, LOG_ERROR, 3, "The transfer syntax is absent.");
        return removeIcon(logger, target);
    }
    const std::string syntaxText = own ? std::string(own->getTransferSyntaxUID()) : std::string();

    // Visit the items up to the first whose pixels can be judged.
    SFElementSet* chosen = nullptr;
    IconLayout layout;
    std::unique_ptr<ZubImage> decoded;
    for (int i = 0; i < sequence->getItemCount() && !chosen; ++i) {
        SFElementSet* item = sequence->getItemAt(i);
        if (!item)
            break;
        const SFElementOBOW::FrameData* fragment = firstFragment(*item);
        if (!fragment)
            continue;
        if (fragment->length == 0) {
            logLine(logger, LOG_ERROR, 4, "The data size is zero.");
            continue;
        }
        IconLayout candidate;
        if (!fragment->bytes || !readLayout(*item, candidate) || !candidate.isPlausible() ||
            candidate.photometric == 0)
            continue;
        if (fragment->length == candidate.rawSize()) {
            logLine(logger, LOG_MESSAGE, 5, "The data is not compressed.");
            return; // accepted as it is
        }
        if (kind >= 1 && kind <= 6 && !looksLikeJpeg(*fragment)) {
            logLine(logger, LOG_ERROR, 6, "The data is not Jpeg compressed.");
            continue;
        }
        chosen = item;
        layout = candidate;
        if (kind == 0) {
            logLine(logger, LOG_ERROR, 7,
                    "The data type is the Raw, but that is compressed. (=" + syntaxText + ")");
        } else if (kind >= 1 && kind <= 8) {
            decoded = decode(layout, kind, *fragment);
            // Raw pixels padded to an even length are read as such; a longer stream (a JPEG
            // the factory cannot decode) would only give its header bytes as pixels.
            if (!decoded && fragment->length <= layout.rawSize() + 1)
                decoded = decode(layout, 0, *fragment);
        } else {
            logLine(logger, LOG_ERROR, 8, "This is unknown encode type. (=" + syntaxText + ")");
        }
    }

    if (!decoded || !replacePixels(*chosen, *decoded, layout, kind)) {
        logLine(logger, LOG_ERROR, 9, "Can not decode an icon image.");
        if (!chosen)
            logLine(logger, LOG_ERROR, 10, "Can not get image parameters.");
        return removeIcon(logger, target);
    }
    logLine(logger, LOG_DEBUG, 11, "Replaced pixel data.");
}

} // namespace imagerec_internal
