// Burned-in pixel data for saved images: every frame's pixels as the record shows them, with
// its annotations painted in, and the Image Pixel module that describes them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/GeometryMath.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/system/SyncDataBuffer.h"
#include "core/text/Numbers.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/Tags.h"
#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageSource.h"
#include "platform/gfx/Dc.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

/// Why a multi-frame record whose frames are turned differently is not saved.

using platform::gfx::Dc;
using platform::gfx::Size;

/// The level the deep painting surface starts with. The surface's levels are 257 times an 8-bit
/// grey (or the grey of an 8-bit colour), so no opaque drawing produces 1: a sample still
/// holding it was left untouched.
constexpr std::uint16_t kUntouchedLevel = 1;
constexpr std::int64_t kSurfaceMaximum = 65535;

/// How the samples are written.
struct OutputMode {
    bool invert = false;          ///< written inverted (MONOCHROME1 saved as MONOCHROME2)
    bool keepMonochrome1 = false; ///< MONOCHROME1 written as such: painted levels inverted
};

int sourceKindOf(const ImageInfo& image) {
    const StudyInfo* study = image.getOwner();
    return study ? study->getSourceKind() : 0;
}

// The compression kinds of the lossy JPEG processes (baseline and extended).
constexpr int kCompressionJpeg8 = 1;
constexpr int kCompressionJpeg12 = 2;

bool isRegistered(const ImageInfo& image) {
    return sourceKindOf(image) == kSourceRegistered;
}

bool turnsSideways(const ImageInfo& image) {
    return image.getRotation() == 90 || image.getRotation() == 270;
}

/// The size of the pixels written: a registered study's image as shown, rotated; any other
/// image as stored. Rows, Columns and the painting surface all take it, so that a 90° turn of
/// a non-square image cannot shear the pixels.
Size shownSize(const ImageInfo& image, const ZubImage& pixels) {
    if (isRegistered(image) && turnsSideways(image))
        return {pixels.height(), pixels.width()};
    return {pixels.width(), pixels.height()};
}

std::size_t frameBytes(Size size, const ZubImage& pixels) {
    return static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy) *
           static_cast<std::size_t>(pixels.samplesPerPixel()) * (pixels.bitsAllocated() == 8 ? 1u : 2u);
}

// The Image Pixel module.

void writeColourElements(SFDicomFile& target) {
    target.setString(tags::kPhotometricInterpretation, "RGB");
    target.setUShort(tags::kSamplesPerPixel, 3);
    target.setUShort(tags::kPlanarConfiguration, 0);
    target.setUShort(tags::kBitsAllocated, 8);
    target.setUShort(tags::kBitsStored, 8);
    for (const DicomTag& palette :
         {tags::kRedPaletteColorLookupTableDescriptor, tags::kGreenPaletteColorLookupTableDescriptor,
          tags::kBluePaletteColorLookupTableDescriptor, tags::kRedPaletteColorLookupTableData,
          tags::kGreenPaletteColorLookupTableData, tags::kBluePaletteColorLookupTableData,
          tags::kSegmentedRedPaletteColorLookupTableData, tags::kSegmentedGreenPaletteColorLookupTableData,
          tags::kSegmentedBluePaletteColorLookupTableData})
        target.removeElement(palette);
    target.setUShort(tags::kPixelRepresentation, 0);
}

void setWindowElements(SFElementSet& set, double centre, double width) {
    set.setDouble(tags::kWindowCenter, centre);
    set.setDouble(tags::kWindowWidth, width);
}

void setRescaleElements(SFElementSet& set, double intercept, double slope) {
    set.setDouble(tags::kRescaleIntercept, intercept);
    set.setDouble(tags::kRescaleSlope, slope);
}

/// The window and rescale that show the written samples as the record shows its own.
void writeWindow(SFDicomFile& target, ImageInfo& image, const ZubImage& pixels, bool invert) {
    if (image.isSuvAvailable() && image.getDicom())
        return;
    double width = 0;
    double centre = 0;
    image.getWindow(width, centre);
    double intercept = -pixels.rescaleOffset();
    const double slope = pixels.rescaleSlope();
    if (invert) {
        if (pixels.bitsAllocated() == 8)
            centre = 255 - centre;
        else if (pixels.isSigned())
            centre = -centre;
        else
            centre = (static_cast<double>((std::int64_t{1} << pixels.bitsStored()) - 1)) * slope - centre;
        intercept = -intercept;
    }
    if (intercept == 0)
        intercept = 0; // "0", never "-0"

    const int kind = sourceKindOf(image);
    if (kind == kSourceRegistered && isTomosynthesisImage(&image)) {
        if (SFElementSet* voi = target.getSharedFunctionalGroup(tags::kFrameVOILUTSequence))
            setWindowElements(*voi, centre, width);
        if (SFElementSet* rescale = target.getSharedFunctionalGroup(tags::kPixelValueTransformationSequence))
            setRescaleElements(*rescale, intercept, slope);
    } else if (kind == kSourceRegistered || !image.getDicom() || invert) {
        // An image file's own window stays, unless the samples were inverted: it would then show
        // the picture reversed.
        setWindowElements(target, centre, width);
        setRescaleElements(target, intercept, slope);
    }
    target.removeElement(tags::kWindowCenterWidthExplanation);
}

OutputMode writeGreyElements(SFDicomFile& target, ImageInfo& image, const ZubImage& pixels,
                             bool toMonochrome2) {
    OutputMode mode;
    if (pixels.isMonochrome1()) {
        mode.invert = toMonochrome2;
        mode.keepMonochrome1 = !toMonochrome2;
    }
    target.setString(tags::kPhotometricInterpretation, mode.keepMonochrome1 ? "MONOCHROME1" : "MONOCHROME2");
    target.setUShort(tags::kSamplesPerPixel, 1);
    target.removeElement(tags::kPlanarConfiguration);
    target.setUShort(tags::kPixelRepresentation, pixels.bitsAllocated() != 8 && pixels.isSigned() ? 1 : 0);
    writeWindow(target, image, pixels, mode.invert);
    return mode;
}

/// Whether the target's bit layout describes the pixel image's samples.
bool bitsAgree(const SFDicomFile& target, const ZubImage& pixels) {
    const SFElementBase* allocated = target.getElement(tags::kBitsAllocated);
    const SFElementBase* stored = target.getElement(tags::kBitsStored);
    const SFElementBase* highBit = target.getElement(tags::kHighBit);
    return allocated && stored && highBit &&
           target.getUShort(tags::kBitsAllocated) == pixels.bitsAllocated() &&
           target.getUShort(tags::kBitsStored) == pixels.bitsStored() &&
           target.getUShort(tags::kHighBit) == pixels.bitsStored() - 1;
}

void writeBits(SFDicomFile& target, const ZubImage& pixels) {
    // An image decoded from the file's own pixel data keeps the layout the data set states, as
    // long as that layout still describes the samples written.
    if (pixels.creationCode() == 2 && bitsAgree(target, pixels)) {
        if (pixels.isAspectExpanded())
            target.removeElement(tags::kPixelAspectRatio);
        return;
    }
    target.setUShort(tags::kBitsAllocated, static_cast<std::uint16_t>(pixels.bitsAllocated()));
    target.setUShort(tags::kBitsStored, static_cast<std::uint16_t>(pixels.bitsStored()));
    target.setUShort(tags::kHighBit, static_cast<std::uint16_t>(pixels.bitsStored() - 1));
    target.removeElement(tags::kPixelAspectRatio);
}

void writePixelSpacing(SFDicomFile& target, const ImageInfo& image) {
    target.removeElement(tags::kPixelSpacing);
    double vertical = image.getPixelSpacingY(true);
    double horizontal = image.getPixelSpacingX(true);
    if (isRegistered(image) && turnsSideways(image))
        std::swap(vertical, horizontal);
    if (vertical != 0 && horizontal != 0)
        target.setString(tags::kPixelSpacing,
                         util::formatDouble(vertical) + "\\" + util::formatDouble(horizontal));
}

// Rendering one frame.

/// Releases, when it goes, the pixel images that a load made while it watched: those of the
/// record, its frames and its linked record that had none before.
class PixelsLoadedHere {
public:
    explicit PixelsLoadedHere(ImageInfo& record) {
        watch(&record);
        for (ImageInfo* frame : record.getFrames())
            watch(frame);
        watch(record.getLinkedImage());
    }
    ~PixelsLoadedHere() {
        for (ImageInfo* record : m_records)
            if (record->hasImage())
                record->releaseImage(true);
    }
    PixelsLoadedHere(const PixelsLoadedHere&) = delete;
    PixelsLoadedHere& operator=(const PixelsLoadedHere&) = delete;

private:
    void watch(ImageInfo* record) {
        if (record && !record->hasImage())
            m_records.push_back(record);
    }
    std::vector<ImageInfo*> m_records;
};

bool loadPixels(const CTagDic* dictionary, ImageInfo& frame, bool split) {
    const std::shared_ptr<ImageSource> source = ImageSource::current();
    try {
        if (sourceKindOf(frame) == kSourceDicomWeb && source->isRetrieveFrame(frame)) {
            if (!source->retrieveFrames(frame, nullptr))
                return false;
        } else {
            if (!dictionary)
                return false;
            source->loadImage({.image = frame, .dictionary = *dictionary, .withAnnotations = split});
        }
    } catch (const std::exception&) {
        return false;
    }
    return frame.hasImage();
}

void invertBytes(util::SyncDataBuffer& buffer) {
    unsigned char* bytes = buffer.getData();
    for (int i = 0; i < buffer.getCount(); ++i)
        bytes[i] = static_cast<unsigned char>(255 - bytes[i]);
}

using Drawing = std::function<void(Dc*)>;

/// 8-bit grey or colour: the drawing paints straight into the samples. A kept MONOCHROME1
/// image is painted on its displayed (inverted) picture, so that annotations keep their
/// brightness.
bool paintBytes(util::SyncDataBuffer& output, Size size, int samples, bool keepMonochrome1,
                const Drawing& draw) {
    DIBBuffer dib(size.cx, size.cy, 8, samples, nullptr);
    if (!dib.getBitmap())
        return false;
    std::unique_ptr<Dc> dc = dib.createDc();
    if (!dc)
        return false;
    const bool flipLevels = keepMonochrome1 && samples == 1;
    if (flipLevels)
        invertBytes(output);
    dib.copyPixelsFrom(output.getData(), false);
    draw(dc.get());
    dc->flush();
    dc.reset();
    const bool copied = dib.copyPixelsTo(&output, false, {});
    if (flipLevels)
        invertBytes(output);
    return copied;
}

/// The mapping of painted levels 0 .. D into stored values of the current window.
struct LevelMapping {
    std::int64_t drawMaximum = 0; ///< D
    std::int64_t low = 0;
    std::int64_t range = 0;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    bool keepMonochrome1 = false;

    /// K × range / D + low in 64 bits, clamped to what the samples can hold.
    std::int64_t storedValue(std::int64_t level) const {
        if (keepMonochrome1)
            level = drawMaximum - level;
        return std::clamp(level * range / drawMaximum + low, minimum, maximum);
    }
};

LevelMapping levelMapping(const ImageInfo& frame, const ZubImage& pixels, const OutputMode& mode) {
    const int bits = pixels.bitsStored();
    const std::int64_t valueMaximum = (std::int64_t{1} << bits) - 1;
    LevelMapping mapping;
    mapping.drawMaximum = (std::int64_t{1} << std::min(bits, 12)) - 1;
    mapping.keepMonochrome1 = mode.keepMonochrome1;
    double width = 0;
    double centre = 0;
    frame.getWindow(width, centre);
    const double factor = pixels.rescaleSlope() * pixels.valueFactor();
    double stored = (centre + pixels.rescaleOffset()) / factor;
    const double half = width / factor / 2;
    if (mode.invert)
        stored = pixels.isSigned() ? -stored : static_cast<double>(valueMaximum) - stored;
    mapping.low = geometry::roundToInt(stored - half);
    mapping.range = geometry::roundToInt(stored + half) - mapping.low;
    // Beyond Bits Stored a sample would be read back masked: the clamp keeps to the kind's range
    // (-32766, not -32768, for signed samples) and to the bits stored.
    if (pixels.isSigned()) {
        mapping.minimum = std::max<std::int64_t>(-32766, -(valueMaximum + 1) / 2);
        mapping.maximum = std::min<std::int64_t>(32767, valueMaximum / 2);
    } else {
        mapping.minimum = 0;
        mapping.maximum = std::min<std::int64_t>(65535, valueMaximum);
    }
    return mapping;
}

/// Deeper samples: the drawing paints grey levels on a 16-bit surface of its own, and each
/// painted level lands in the stored value that the current window shows at that brightness.
bool paintLevels(util::SyncDataBuffer& output, Size size, const ImageInfo& frame, const ZubImage& pixels,
                 const OutputMode& mode, const Drawing& draw) {
    const int drawBits = std::min(pixels.bitsStored(), 12);
    DIBBuffer dib(size.cx, size.cy, std::clamp(drawBits, 10, 12), 1, nullptr);
    std::uint8_t* rows = dib.getBitmap();
    if (!rows)
        return false;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            std::memcpy(rows + static_cast<std::size_t>(y) * dib.stride() + 2 * static_cast<std::size_t>(x),
                        &kUntouchedLevel, 2);
    std::unique_ptr<Dc> dc = dib.createDc();
    if (!dc)
        return false;
    draw(dc.get());
    dc->flush();
    dc.reset();
    util::SyncDataBuffer painted("burn-in levels");
    if (!dib.copyPixelsTo(&painted, false, {}) || painted.getCount() != output.getCount())
        return false;
    const LevelMapping mapping = levelMapping(frame, pixels, mode);
    const std::size_t count = static_cast<std::size_t>(output.getCount()) / 2;
    const unsigned char* in = painted.getData();
    unsigned char* out = output.getData();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t level = 0;
        std::memcpy(&level, in + 2 * i, 2);
        if (level == kUntouchedLevel)
            continue;
        const std::int64_t k = (level * mapping.drawMaximum + kSurfaceMaximum / 2) / kSurfaceMaximum;
        // Two's complement for signed samples: the clamp keeps the value inside 16 bits.
        const auto sample = static_cast<std::uint16_t>(mapping.storedValue(k) & 0xFFFF);
        std::memcpy(out + 2 * i, &sample, 2);
    }
    return true;
}

/// One drawing operation onto the frame's samples, at zoom 1 on a view of the samples' size.
bool paintOnto(ImageInfo& frame, const ZubImage& pixels, util::SyncDataBuffer& output, const OutputMode& mode,
               const Drawing& draw) {
    const Size size = shownSize(frame, pixels);
    frame.setViewBox(size.cx, size.cy);
    frame.setZoom(0, 1.0, true);
    if (frameBytes(size, pixels) != static_cast<std::size_t>(output.getCount()))
        return false;
    if (pixels.bitsAllocated() == 8)
        return paintBytes(output, size, pixels.samplesPerPixel(), mode.keepMonochrome1, draw);
    return paintLevels(output, size, frame, pixels, mode, draw);
}

} // namespace

namespace ImageDicomConvUtil {

bool renderFrameWithAnnotations(const CTagDic* dictionary, util::SyncDataBuffer& output, ImageInfo& frame,
                                bool invert, bool keepMonochrome1, bool split) {
    PixelsLoadedHere loaded(frame);
    if (!frame.hasImage() && !loadPixels(dictionary, frame, split))
        return false;
    ZubImage& pixels = *frame.getPixelImage();
    if (!isRegistered(frame))
        return pixels.extractRotated(output, invert, 0, false, {}) && !output.isEmpty();
    if (!pixels.extractRotated(output, invert, frame.getRotation(), frame.isMirrored(), {}) ||
        output.isEmpty())
        return false;
    const OutputMode mode{invert, keepMonochrome1};
    if (ImageAnnotationSet* annotations = frame.getAnnotation(false)) {
        if (!paintOnto(frame, pixels, output, mode, [&](Dc* dc) { annotations->draw(dc, frame, 0); }))
            return false;
    }
    if (ImagePerfusionRois* rois = frame.getPerfusionROItation(false))
        return paintOnto(frame, pixels, output, mode, [&](Dc* dc) { rois->draw(dc, frame); });
    return true;
}

bool writeBurnedInPixels(SFDicomFile* target, int endian, ImageInfo* image, bool toMonochrome2,
                         bool newSeries, bool split) {
    if (!target || !image || !image->getPixelImage())
        return false;
    const ZubImage& pixels = *image->getPixelImage();
    OutputMode mode;
    if (pixels.samplesPerPixel() == 3)
        writeColourElements(*target);
    else
        mode = writeGreyElements(*target, *image, pixels, toMonochrome2);
    const Size size = shownSize(*image, pixels);
    target->setUShort(tags::kRows, static_cast<std::uint16_t>(size.cy));
    target->setUShort(tags::kColumns, static_cast<std::uint16_t>(size.cx));
    writeBits(*target, pixels);
    writePixelSpacing(*target, *image);

    target->removeElement(tags::kNumberOfFrames);
    target->removeElement(tags::kPixelData);
    // The VR follows the sample size: OB for bytes, OW for 16-bit words that a big endian
    // syntax swaps.
    auto* pixelData = dynamic_cast<SFElementOBOW*>(
        target->createElement(tags::kPixelData, pixels.bitsAllocated() == 8 ? "OB" : "OW"));
    if (!pixelData)
        return false;
    pixelData->clearFragments();

    // Every frame must fill exactly the frame the module describes.
    const std::size_t expected = frameBytes(size, pixels);
    util::SyncDataBuffer buffer("burn-in");
    const CTagDic* dictionary = target->getDictionary();
    const int count = image->getFrameCount();
    if (count > 1) {
        for (int i = 0; i < count; ++i) {
            ImageInfo* frame = image->findFrame(i, newSeries);
            // The frames of one object share one geometry: frames turned differently cannot be
            // written as one without scrambling some of them.
            if (!frame)
                return false;
            if (isRegistered(*frame) && (frame->getRotation() != image->getRotation() ||
                                         frame->isMirrored() != image->isMirrored())) {
                image->setError(1, util::getMessage(msg::kFramesTurnedApart));
                return false;
            }
            frame->setSplitFrame(newSeries);
            if (!renderFrameWithAnnotations(dictionary, buffer, *frame, mode.invert, mode.keepMonochrome1,
                                            split) ||
                static_cast<std::size_t>(buffer.getCount()) != expected)
                return false;
            pixelData->addFragment(buffer.getData(), static_cast<std::uint32_t>(buffer.getCount()));
        }
        target->setString(tags::kNumberOfFrames, std::to_string(count));
    } else {
        if (!renderFrameWithAnnotations(dictionary, buffer, *image, mode.invert, mode.keepMonochrome1,
                                        false) ||
            static_cast<std::size_t>(buffer.getCount()) != expected)
            return false;
        pixelData->setValue(buffer.getData(), static_cast<std::uint32_t>(buffer.getCount()));
    }
    // Pixels that went through lossy compression once stay marked so, decoded or not.
    const int compression = target->getCompressionType();
    const bool lossy = target->getTrimmedString(tags::kLossyImageCompression) == "01" ||
                       compression == kCompressionJpeg8 || compression == kCompressionJpeg12;
    target->removeElement(tags::kLossyImageCompression);
    target->setString(tags::kLossyImageCompression, lossy ? "01" : "00");
    target->setTransferSyntax(endian, 0);
    return true;
}

} // namespace ImageDicomConvUtil
