/*
 * Front end to a table of codec functions: it decodes compressed frames, reads their size
 * information and writes JPEG files. An image type from 1 to 6 selects the function, its name for
 * messages and, for decoding, the message for a failure. Decoding then describes the output buffer
 * in a RawTarget and passes it to the codec. A missing table entry, an unknown type or a codec
 * result other than kCodecOk ends in a JPEGConvertException, so a normal return means success.
 */
#include "image/Raw2Jpg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/messages/MessageIds.h"
#include "image/ImageMessages.h"

namespace {

using platform::codec::CodecEntries;
using platform::codec::DecodeEntry;

// The entry may be null when the table lacks that codec; name then goes into the message, while
// failure is the message used when the codec runs and reports an error.
struct DecoderChoice {
    DecodeEntry entry;
    const char* name;
    unsigned failure;
};

struct SizeChoice {
    platform::codec::SizeEntry entry;
    const char* name;
};

/// Image types 1 to 6: baseline JPEG, 12-bit JPEG, lossless, 12-bit lossless, JPEG 2000, JPEG-LS.
constexpr int kRaw2JpgImageTypes = 6;

/// The choice of the image type, in the order above; any other type is refused.
template <typename Choice>
Choice byImageType(const std::array<Choice, kRaw2JpgImageTypes>& choices, int type) {
    // Types count from 1 and the array from 0, so this check must come before the subtraction and
    // the unchecked index below.
    if (type < 1 || type > kRaw2JpgImageTypes) {
        throw JPEGConvertException("undefinded image type");
    }
    return choices[static_cast<std::size_t>(type - 1)];
}

// Position in this list is the image type, so the order must match the one in chooseSizeEntry, or
// a frame would be measured by one codec and decoded by another.
DecoderChoice chooseDecoder(const CodecEntries& e, int type) {
    return byImageType<DecoderChoice>({{{e.jMem2Raw, "JMem2Raw", msg::kJpegFailed},
                                        {e.jMem12Raw, "JMem12Raw", msg::kJpeg12Failed},
                                        {e.lMem2Raw, "LMem2Raw", msg::kLosslessFailed},
                                        {e.lMem12Raw, "LMem12Raw", msg::kLosslessFailed},
                                        {e.j2k2Raw2, "J2K2Raw", msg::kJpeg2000Failed},
                                        {e.decodeLS, "DecodeLS", msg::kJpegLsFailed}}},
                                      type);
}

SizeChoice chooseSizeEntry(const CodecEntries& e, int type) {
    return byImageType<SizeChoice>({{{e.getSizeInfoFromMem, "GetSizeInfoFromMem"},
                                     {e.getSizeInfo12FromMem, "GetSizeInfo12FromMem"},
                                     {e.lMemGetSizeEx, "LMemGetSizeEx"},
                                     {e.lMemGetSizeEx12, "LMemGetSizeEx12"},
                                     {e.getSizeInfo2000, "GetSizeInfo2000"},
                                     {e.getSizeInfoLS, "GetSizeInfoLS"}}},
                                   type);
}

[[noreturn]] void failToLoad(const char* entry) {
    throw JPEGConvertException(imageText(msg::kFailedToLoad, entry));
}

platform::codec::RawTarget targetOf(int width, int height, int bitsStored, int bitsAllocated,
                                    int samplesPerPixel, void* output, std::size_t outputBytes,
                                    bool dibLayout, bool isSigned) {
    platform::codec::RawTarget t;
    t.data = output;
    t.capacity = outputBytes;
    t.width = width;
    t.height = height;
    t.bitsStored = bitsStored;
    t.bitsAllocated = bitsAllocated;
    t.samplesPerPixel = samplesPerPixel;
    // The sizes are set before this call because packedRowSamples takes no arguments and has only
    // the target to work from. For the DIB layout the row is rounded up to a multiple of four
    // samples: 15 becomes 16, and 16 stays 16.
    const std::size_t row = t.packedRowSamples();
    t.rowSamples = dibLayout ? (row + 3) / 4 * 4 : row;
    t.bgr = dibLayout;
    t.isSigned = isSigned;
    return t;
}

} // namespace

Raw2Jpg& Raw2Jpg::getInstance() {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // happen once even when threads race.
    static Raw2Jpg instance(platform::codec::linkedCodecs());
    return instance;
}

Raw2Jpg::Raw2Jpg(const platform::codec::CodecEntries& entries) : m_entries(entries) {}

// Returns the colourConverted flag as it stands in the target after the codec has run, so the
// caller can tell whether a colour conversion is still its own task. It is not a success flag,
// since failures throw.
bool Raw2Jpg::decode(int type, const std::uint8_t* data, std::size_t length, int width, int height,
                     int bitsStored, int bitsAllocated, int samplesPerPixel, void* output,
                     std::size_t outputBytes, bool dibLayout, bool isSigned, bool labelledRgb) {
    const DecoderChoice choice = chooseDecoder(m_entries, type);
    if (choice.entry == nullptr) {
        failToLoad(choice.name);
    }
    auto target = targetOf(width, height, bitsStored, bitsAllocated, samplesPerPixel, output, outputBytes,
                           dibLayout, isSigned);
    target.labelledRgb = labelledRgb;
    const int result = choice.entry(data, length, target);
    if (result == platform::codec::kCodecOk) {
        return target.colourConverted;
    }
    // JPEG 2000 gets a longer message for a stream that cannot be opened: the type's failure text
    // is nested in the general decode text, then in the line below, which snprintf cuts at 511
    // characters.
    if (type == 5 && result == platform::codec::kCodecBadStream) {
        // The codestream could not even be opened.
        const std::string detail = imageText(msg::kDecodeFailed, imageText(choice.failure, result));
        char text[512];
        std::snprintf(text, sizeof text, "jepg200 open error %d (%s)", result, detail.c_str());
        throw JPEGConvertException(text);
    }
    throw JPEGConvertException(imageText(choice.failure, result));
}

void Raw2Jpg::decodeRle(const std::uint8_t* data, std::size_t length, int width, int height, int bitsStored,
                        int bitsAllocated, int samplesPerPixel, void* output, std::size_t outputBytes,
                        bool dibLayout) {
    if (m_entries.rle2Raw == nullptr) {
        failToLoad("RLE2Raw");
    }
    // The target is marked unsigned whatever the image holds, because this method has no parameter
    // for signedness; labelledRgb likewise keeps its default.
    auto target = targetOf(width, height, bitsStored, bitsAllocated, samplesPerPixel, output, outputBytes,
                           dibLayout, false);
    // Success is one rule for every layout: the entry's result 0.
    if (const int result = m_entries.rle2Raw(data, length, target); result != platform::codec::kCodecOk) {
        throw JPEGConvertException(imageText(msg::kRleFailed, result));
    }
}

void Raw2Jpg::getSizeInfo(int type, const std::uint8_t* data, std::size_t length, std::uint16_t& width,
                          std::uint16_t& height, std::uint16_t& bits, std::uint16_t& bitsAllocated,
                          int& samplesPerPixel) {
    const SizeChoice choice = chooseSizeEntry(m_entries, type);
    if (choice.entry == nullptr) {
        failToLoad(choice.name);
    }
    platform::codec::FrameInfo info;
    if (const int result = choice.entry(data, length, info); result != platform::codec::kCodecOk) {
        throw JPEGConvertException(imageText(msg::kSizeInfoFailed, result));
    }
    // The caller's variables are written only from here on, so they keep their old values when an
    // exception is thrown above.
    width = static_cast<std::uint16_t>(info.width);
    height = static_cast<std::uint16_t>(info.height);
    bits = static_cast<std::uint16_t>(info.bits);
    // The 12-bit types 2 and 4 report 16 even if the stream says 8 bits. For the other types the
    // stream decides: 8 bits give 8, and 10 bits give 16.
    bitsAllocated = static_cast<std::uint16_t>(type == 2 || type == 4 || info.bits > 8 ? 16 : 8);
    // Types 3 and 4 pass the component count through, while the others reduce it to 1 or 3. A
    // count of 4 is therefore reported as 4 for type 3 and as 3 for type 1.
    samplesPerPixel = type <= 2 || type >= 5 ? (info.components == 1 ? 1 : 3) : info.components;
}

// The codec is given no row stride, so it must receive rows without padding. This method repacks
// them where needed and passes quality, a, b and c on unchanged.
void Raw2Jpg::encodeJpeg(const std::string& path, const std::uint8_t* pixels, int width, int height,
                         int rowBytes, int quality, int a, int b, int c, int samplesPerPixel) {
    if (m_entries.raw2Jpg == nullptr) {
        failToLoad("Raw2Jpg");
    }
    // Refused before the casts below, where a negative size would turn into a huge unsigned one.
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        throw JPEGConvertException(imageText(msg::kSaveJpegFailed, platform::codec::kCodecMismatch));
    }
    const auto w = static_cast<std::size_t>(width);
    const auto stride = static_cast<std::size_t>(rowBytes);
    std::vector<std::uint8_t> packed;
    const std::uint8_t* rows = pixels;
    // Three-sample rows are copied even when they have no padding, because the first and third
    // samples also change places. For width 5 a 16-byte input row becomes 15 bytes.
    if (samplesPerPixel == 3) {
        packed.resize(w * static_cast<std::size_t>(height) * 3);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride;
            std::uint8_t* out = packed.data() + static_cast<std::size_t>(y) * w * 3;
            for (std::size_t x = 0; x < w; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        rows = packed.data();
    } else if (stride != w) {
        // Removes the padding of one-byte pixels: width 5 with rowBytes 8 keeps 5 bytes of each
        // row and skips 3. When the two are equal, the caller's buffer goes to the codec directly.
        packed.resize(w * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::copy_n(pixels + static_cast<std::size_t>(y) * stride, w,
                        packed.data() + static_cast<std::size_t>(y) * w);
        }
        rows = packed.data();
    }
    if (const int result =
            m_entries.raw2Jpg(path.c_str(), rows, width, height, quality, a, b, c, samplesPerPixel);
        result != platform::codec::kCodecOk) {
        throw JPEGConvertException(imageText(msg::kSaveJpegFailed, result));
    }
}
