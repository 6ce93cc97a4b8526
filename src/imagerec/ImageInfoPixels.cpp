// Building the pixel image of a record from its DICOM object.

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "core/system/StopWatch.h"
#include "core/system/SyncDataBuffer.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "image/ImageMessages.h"
#include "image/ImageOverlay.h"
#include "image/ImageOverlayList.h"
#include "image/PixelFrame.h"
#include "image/RealWorldValueMapping.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "records/study/ImageInfo.h"

namespace {

/// No frame the factory accepts is larger: a server's length above it is refused before any
/// buffer is made for it.
constexpr std::uint64_t kMaxStreamedFrameBytes = std::uint64_t{1} << 30;

constexpr int kJpegBaselineKind = 1;
constexpr int kJpegExtendedKind = 2;
constexpr int kYbrFull422Code = 7;

/// The compression kinds that a decoder reads (JPEG, lossless JPEG, JPEG-LS, JPEG 2000, MPEG2
/// and RLE); every other kind is read as uncompressed data.
bool isDecodedKind(int compression) {
    return compression >= 1 && compression <= 8 && compression != 4;
}

/// The bits allocated that the stored layouts hold: bytes of grey or colour, 16-bit grey.
constexpr int kByteSamples = 8;
constexpr int kWideSamples = 16;

/// The factory's code of a YBR interpretation; 0 when the text is none. A lossy JPEG stream
/// converts its own colour whatever the code, so it keeps its YBR code: the RGB code then tells
/// the decoder that the samples are RGB.
int ybrCode(const std::string& text, bool decodeYbr, int compression) {
    static const struct {
        const char* name;
        int code;
    } kYbr[] = {{"YBR_FULL", 6}, {"YBR_FULL_422", 7}, {"YBR_PARTIAL_422", 8},
                {"YBR_RCP", 9},  {"YBR_ICT", 10},     {"YBR_RCT", 11}};
    for (const auto& y : kYbr) {
        if (text != y.name)
            continue;
        if (compression == kJpegBaselineKind || compression == kJpegExtendedKind)
            return y.code;
        // Uncompressed YBR_FULL_422 holds two bytes a pixel: only its own layout reads it.
        if (y.code == kYbrFull422Code && !isDecodedKind(compression))
            return y.code;
        return decodeYbr ? y.code : 2;
    }
    return 0;
}

std::string upperTrimmed(std::string text) {
    text = util::trimRight(text);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// The overlay stored in the high bits of the pixels, or null.
std::unique_ptr<ImageOverlay> embeddedOverlay(const SFDicomFile& file, int bitsAllocated, int& bitPosition) {
    bitPosition = file.getUShort(tags::kOverlayBitPosition);
    if (file.getElement(tags::kOverlayBitsAllocated) == nullptr ||
        file.getUShort(tags::kOverlayBitsAllocated) != bitsAllocated || bitPosition == 0)
        return nullptr;
    const int rows = file.getUShort(tags::kOverlayRows);
    const int columns = file.getUShort(tags::kOverlayColumns);
    const int originRow =
        std::max<int>(1, static_cast<std::int16_t>(file.getUShort(tags::kOverlayOrigin, 0)));
    const int originColumn =
        std::max<int>(1, static_cast<std::int16_t>(file.getUShort(tags::kOverlayOrigin, 1)));
    if (rows == 0 || columns == 0)
        return nullptr;
    auto overlay = std::make_unique<ImageOverlay>();
    if (!overlay->setup(util::trimRight(file.getString(tags::kOverlayType)), originColumn, originRow, columns,
                        rows, nullptr, 0))
        return nullptr;
    overlay->setActivationLayer(util::trimRight(file.getString(tags::kOverlayActivationLayer)));
    overlay->setDescription(util::trimRight(file.getString(tags::kOverlayDescription)));
    if (file.getElement(tags::kOverlaysGray))
        overlay->setGrayValue(file.getUShort(tags::kOverlaysGray));
    if (file.getElement(tags::kOverlaysRed) && file.getElement(tags::kOverlaysGreen) &&
        file.getElement(tags::kOverlaysBlue))
        overlay->setColor(file.getUShort(tags::kOverlaysRed) >> 8, file.getUShort(tags::kOverlaysGreen) >> 8,
                          file.getUShort(tags::kOverlaysBlue) >> 8);
    return overlay;
}

/// What step 6 works out of the data set.
struct PixelLayout {
    int photometric = 1;
    int samplesPerPixel = 1;
    int bitsAllocated = 8;
    int bitsStored = 8;
    bool isSigned = false;
    bool monochrome1 = false;
    int planarConfiguration = 0;
    std::vector<std::uint8_t> palette;
    int paletteBits = 8;
};

/// Refuses, with a message that says so, grey samples that no stored layout holds: fewer than 8
/// bits allocated (packed bits) or more than 16. An absent Bits Allocated (0) is left as it is.
bool holdsGreyBits(ImageInfo& record, const SFDicomFile& file) {
    const int bits = file.getUShort(tags::kBitsAllocated);
    if (bits == 0 || (bits >= kByteSamples && bits <= kWideSamples))
        return true;
    record.setError(1, imageText(msg::kBitsAllocatedUnsupported, bits));
    return false;
}

/// Colour is read from 8-bit samples whatever the header says. Uncompressed data that holds
/// the wider samples its Bits Allocated names is refused with a message that says so, rather
/// than shown from the first bytes of each sample; data of the 8-bit size is read as it is.
bool holdsColourSamples(ImageInfo& record, const SFDicomFile& file, int compression,
                        const PixelLayout& layout, platform::gfx::Size size, std::size_t length) {
    const int bits = file.getUShort(tags::kBitsAllocated);
    if (layout.samplesPerPixel != 3 || !layout.palette.empty() || bits <= kByteSamples ||
        isDecodedKind(compression))
        return true;
    const std::uint64_t narrow =
        ZubImage::expectedRawSize(size, 3, kByteSamples, layout.photometric, nullptr, 8);
    if (length < narrow * 2)
        return true;
    record.setError(1, imageText(msg::kWideColour));
    return false;
}

bool readPixelLayout(ImageInfo& record, const SFDicomFile& file, int compression, PixelLayout& layout) {
    const std::string text = upperTrimmed(file.getString(tags::kPhotometricInterpretation));
    const bool decodeYbr = file.getDictionary() && file.getDictionary()->decodeYBR;
    if (text == "MONOCHROME1" || text == "MONOCHROME2" || text.empty()) {
        if (!holdsGreyBits(record, file))
            return false;
        layout.bitsAllocated = file.getUShort(tags::kBitsAllocated);
        layout.bitsStored = file.getUShort(tags::kBitsStored);
        layout.monochrome1 = text == "MONOCHROME1" && file.getString(tags::kSOPClassUID) !=
                                                          uids::kPositronEmissionTomographyImageStorage;
        // Signed 8-bit samples are as signed as 16-bit ones: read as unsigned, negatives show white.
        if (layout.bitsAllocated == 16 || layout.bitsAllocated == 8)
            layout.isSigned = file.getUShort(tags::kPixelRepresentation) != 0;
        return true;
    }
    static const char* const kColour[] = {"RGB", "HSV", "ARGB", "CMYK"};
    for (int i = 0; i < 4; ++i) {
        if (text == kColour[i]) {
            layout.planarConfiguration = file.getUShort(tags::kPlanarConfiguration);
            layout.samplesPerPixel = 3;
            layout.photometric = 2 + i;
            return true;
        }
    }
    if (const int code = ybrCode(text, decodeYbr, compression)) {
        layout.planarConfiguration = file.getUShort(tags::kPlanarConfiguration);
        layout.samplesPerPixel = 3;
        layout.photometric = code;
        return true;
    }
    if (text == "PALETTE COLOR") {
        layout.paletteBits = file.getUShort(tags::kBitsAllocated);
        const int bits = layout.paletteBits;
        // The factory takes tables of 8 or 16 bits; anything else cannot be read as one.
        const std::size_t table = bits == 8 || bits == 16 ? std::size_t{1} << bits : 0;
        layout.palette.assign(3 * table, 0);
        for (int colour = 0; colour < 3 && table != 0; ++colour) {
            if (!file.getPaletteLUT(layout.palette.data() + colour * table, bits, colour)) {
                layout.palette.clear();
                break;
            }
        }
        if (layout.palette.empty()) {
            record.setError(1, util::getMessage(msg::kPalette));
            return false;
        }
        layout.photometric = 2;
        layout.samplesPerPixel = 3;
        return true;
    }
    record.setError(1, imageText(msg::kPhotometric, text));
    return false;
}

/// The bytes of the record's frame: from the data set, else from the stream.
bool framePixels(ImageInfo& record, const SFDicomFile& file, ZubStream* stream, std::uint64_t streamLength,
                 std::vector<std::uint8_t>& joined, util::SyncDataBuffer& streamed, const std::uint8_t*& data,
                 std::size_t& length) {
    const int frameNumber = record.getFrameNumber();
    if (stream == nullptr) {
        if (!getFramePixelData(file, frameNumber, joined, data, length)) {
            record.setError(1, util::getMessage(msg::kNoFrameData));
            return false;
        }
    } else if (file.hasPixelData()) {
        if (!file.loadPixelFragment(streamed, *stream, frameNumber)) {
            record.setError(1, util::getMessage(msg::kInvalidFrame));
            return false;
        }
        data = streamed.getData();
        length = static_cast<std::size_t>(streamed.getCount());
    } else {
        // The length comes from the server: refuse what no frame can be, and take only what
        // the stream really holds.
        if (streamLength == 0 || streamLength > kMaxStreamedFrameBytes) {
            record.setError(1, util::getMessage(msg::kInvalidFrame));
            return false;
        }
        joined.resize(static_cast<std::size_t>(streamLength));
        if (stream->read(joined.data(), joined.size()) != joined.size()) {
            record.setError(1, util::getMessage(msg::kInvalidFrame));
            return false;
        }
        data = joined.data();
        length = joined.size();
    }
    if (data == nullptr) {
        record.setError(1, util::getMessage(msg::kNoData));
        return false;
    }
    return true;
}

/// Gives the new image the overlays of the data set and of the record, and the data set's
/// real-world value mappings, and makes it the record's.
void takePixelImage(ImageInfo& record, const SFDicomFile& file, std::unique_ptr<ZubImage> image) {
    ImageOverlayList fromDataSet;
    fromDataSet.readDataSet(file);
    for (auto& overlay : fromDataSet)
        image->addOverlay(std::move(overlay), true);
    if (const ImageOverlayList* own = record.getOverlays(false))
        for (const auto& overlay : *own)
            image->addOverlay(overlay->clone(), false);
    image->setRealWorldMappings(readRealWorldValueMappings(file));
    record.setPixelImage(std::move(image));
}

} // namespace

namespace imagerec {

bool loadImage(ImageInfo& record, LogWriter* log, ZubStream* pixelStream, std::uint64_t pixelLength) {
    record.releaseImage(false);
    if (record.getDicom() == nullptr)
        return false;
    const SFDicomFile& file = *record.getDicom();
    const CTagDic* dictionary = file.getDictionary();
    if (dictionary && dictionary->getSOPClassKind(record.getAttribute(1)) != 0 && !file.hasPixelData())
        return true;
    const int compression = file.getCompressionType();

    PixelLayout layout;
    if (!readPixelLayout(record, file, compression, layout))
        return false;
    const platform::gfx::Size size{file.getUShort(tags::kColumns), file.getUShort(tags::kRows)};

    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::vector<std::uint8_t> joined;
    util::SyncDataBuffer streamed;
    if (!framePixels(record, file, pixelStream, pixelLength, joined, streamed, data, length))
        return false;
    if (!holdsColourSamples(record, file, compression, layout, size, length))
        return false;

    int bitPosition = 0;
    const std::unique_ptr<ImageOverlay> overlay = embeddedOverlay(file, layout.bitsAllocated, bitPosition);
    const std::string name = record.getAttribute(0);
    util::StopWatch watch;
    if (log)
        log->writeFormat(LOG_PERFORM, util::getMessage(msg::kStartExtracting).c_str(), name.c_str());
    try {
        std::unique_ptr<ZubImage> image = ZubImage::create(
            2, size, layout.samplesPerPixel, layout.bitsStored, layout.bitsAllocated, layout.isSigned,
            layout.monochrome1, layout.planarConfiguration, compression, layout.photometric, data, length,
            layout.palette.empty() ? nullptr : layout.palette.data(), layout.paletteBits, overlay.get(),
            bitPosition, record.getCreateImageOption());
        if (log)
            log->writeFormat(LOG_PERFORM, util::getMessage(msg::kFinishExtractingMsc).c_str(),
                             watch.getElapsedMsec(), name.c_str());
        if (!image) {
            record.setError(1, util::getMessage(msg::kFactoryFailed));
            if (log)
                log->write(LOG_ERROR, record.getLastError());
            return false;
        }
        takePixelImage(record, file, std::move(image));
        record.applyDisplaySettings();
        if (record.isUltrasound())
            readUltrasoundRegions(record);
        return true;
    } catch (const std::exception& e) {
        record.setError(1, imageText(msg::kDecodeFailed, std::string(e.what())));
    } catch (...) {
        record.setError(1, util::getMessage(msg::kDecodeError));
    }
    return false;
}

} // namespace imagerec
