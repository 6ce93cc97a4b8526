/*
 * Decodes a compressed image's frames into one native buffer, then rewrites the file's elements to
 * describe it. The pixel module's values are read first, because they choose the decoder and give
 * the size of each frame's slot. Frames are decoded in order into those slots, and the elements
 * are written only after the last one succeeded, so a missing frame or a decoder exception returns
 * before any of those writes.
 */
#include "transfer/SendPixels.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "image/PixelFrame.h"
#include "image/Raw2Jpg.h"

namespace {

// Compression kinds of the transfer syntax records.
constexpr int kRaw = 0;
constexpr int kJpeg8 = 1;
constexpr int kJpeg12 = 2;
constexpr int kJpegLossless = 3;
constexpr int kJpegLs = 5;
constexpr int kJpeg2000 = 6;
constexpr int kRle = 8;
constexpr int kNoDecoder = 0;

/// Raw2Jpg's decoder type of a compression kind; 0 for RLE and kinds without a decoder.
int decoderType(int compression, bool wide) {
    // The JPEG kinds have one decoder type per sample width, while JPEG-LS and JPEG 2000 use a
    // single type for both.
    switch (compression) {
    case kJpeg8:
    case kJpeg12:
        return wide ? 2 : 1;
    case kJpegLossless:
        return wide ? 4 : 3;
    case kJpegLs:
        return 6;
    case kJpeg2000:
        return 5;
    default:
        return kNoDecoder;
    }
}

bool isLossySyntax(std::string_view uid) {
    return uid == uids::kJPEGBaseline8Bit || uid == uids::kJPEGExtended12Bit ||
           uid == uids::kJPEGLSNearLossless || uid == uids::kJPEG2000;
}

int numberOf(const SFDicomFile& file, DicomTag tag, int fallback) {
    // The fallback covers only an empty value. Text that is no number becomes 0 through atoi,
    // which the caller raises to one frame.
    const std::string text = file.getTrimmedString(tag);
    return text.empty() ? fallback : std::atoi(text.c_str());
}

} // namespace

bool decodePixelDataForSend(SFDicomFile& file, std::string& why) {
    const int compression = file.getCompressionType();
    // An object without pixel data has nothing to decode, so it succeeds too and keeps its
    // transfer syntax.
    if (compression == kRaw || !file.getElement(tags::kPixelData))
        return true;
    const int rows = file.getUShort(tags::kRows);
    const int columns = file.getUShort(tags::kColumns);
    const int samples = std::max<int>(1, file.getUShort(tags::kSamplesPerPixel));
    const int bitsAllocated = file.getUShort(tags::kBitsAllocated);
    const int bitsStored = file.getUShort(tags::kBitsStored);
    const bool isSigned = file.getUShort(tags::kPixelRepresentation) == 1;
    const bool labelledRgb = file.getTrimmedString(tags::kPhotometricInterpretation) == "RGB";
    const int frames = std::max(1, numberOf(file, tags::kNumberOfFrames, 1));
    const bool wide = bitsAllocated > 8;
    const int type = decoderType(compression, wide);
    // RLE has no decoder type either but passes, because the loop sends it to decodeRle.
    if (rows <= 0 || columns <= 0 || (bitsAllocated != 8 && bitsAllocated != 16) ||
        (type == kNoDecoder && compression != kRle)) {
        why = "no decoder for the pixel data of " + std::string(file.getTransferSyntaxUID());
        return false;
    }
    // Widened before multiplying, so that large images do not overflow int. 512 rows by 512
    // columns with 3 samples of 8 bits give 786432 bytes.
    const std::size_t frameBytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) *
                                   static_cast<std::size_t>(samples) * (wide ? 2 : 1);
    std::vector<std::uint8_t> pixels(frameBytes * static_cast<std::size_t>(frames));
    bool colourConverted = false;
    try {
        for (int frame = 0; frame < frames; ++frame) {
            std::vector<std::uint8_t> joined;
            const std::uint8_t* data = nullptr;
            std::size_t length = 0;
            if (!getFramePixelData(file, frame, joined, data, length)) {
                why = "frame " + std::to_string(frame + 1) + " is missing";
                return false;
            }
            std::uint8_t* target = pixels.data() + frameBytes * static_cast<std::size_t>(frame);
            if (compression == kRle)
                Raw2Jpg::getInstance().decodeRle(data, length, columns, rows, bitsStored, bitsAllocated,
                                                 samples, target, frameBytes, false);
            else
                colourConverted = Raw2Jpg::getInstance().decode(type, data, length, columns, rows, bitsStored,
                                                                bitsAllocated, samples, target, frameBytes,
                                                                false, isSigned, labelledRgb);
        }
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    // Must be asked before setTransferSyntax below replaces the syntax that the answer depends on.
    const bool lossy = isLossySyntax(file.getTransferSyntaxUID());
    file.removeElement(tags::kPixelData);
    file.setValue(tags::kPixelData, wide ? "OW" : "OB", pixels.data(),
                  static_cast<std::uint32_t>(pixels.size()));
    if (samples > 1) {
        file.setUShort(tags::kPlanarConfiguration, 0);
        if (colourConverted)
            file.setString(tags::kPhotometricInterpretation, "RGB");
    }
    // A value already present is kept, so an image that was marked earlier does not lose its own
    // entry.
    if (lossy && file.getTrimmedString(tags::kLossyImageCompression).empty())
        file.setString(tags::kLossyImageCompression, "01");
    file.setTransferSyntax(1, kRaw);
    return true;
}
