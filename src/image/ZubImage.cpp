/*
 * Builds images from raw, palette or compressed pixel data and holds the settings that decide how
 * they are shown. create chooses the sample kind from the bit depth and sign, setGeometry checks
 * the sizes and allocates the pixel buffer, and a loader chosen by the compression kind fills it;
 * signed 8-bit data of one sample per pixel are then widened to 16 bits. Unusable input ends in
 * either a ZubReadException or a null pointer, so callers of create have to handle both. The
 * setters store display fields, and those that alter the kept bitmap also drop it through
 * invalidateRender.
 */
#include "image/ZubImage.h"

#include <atomic>
#include <cstring>

#include "core/streams/ZubStream.h"
#include "core/system/BufferPtr.h"
#include "core/system/IBufferObject.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ImageMessages.h"
#include "image/ImageOverlayList.h"
#include "image/ZubImageT.h"

namespace {

/// Frames above this size are refused as absurd: 1 GiB holds a 16-bit 23170² image.
constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{1} << 30;

// One switch for the whole process, not per image: isInverted reads it, so changing it affects
// existing images too. It is atomic so that threads may read it while another sets it.
std::atomic<bool> g_paletteMode{false};

// The numbers that createLoaded switches on. A value not listed here falls into its default branch
// and is read as raw pixels.
enum CompressionKind {
    kJpeg8 = 1,
    kJpeg12 = 2,
    kJpegLossless = 3,
    kJpegHierarchical = 4,
    kJpegLs = 5,
    kJpeg2000 = 6,
    kMpeg2 = 7,
    kRle = 8
};

// The sign plays no part up to 8 bits: signed 8-bit data start in the unsigned kind, and create
// converts them afterwards where needed.
std::unique_ptr<ZubImage> newKind(int bitsAllocated, bool isSigned, int creationCode) {
    if (bitsAllocated <= 8) {
        return std::make_unique<ZubImage8>(std::string(), creationCode);
    }
    if (isSigned) {
        return std::make_unique<ZubImage16>(std::string(), creationCode);
    }
    return std::make_unique<ZubImage16u>(std::string(), creationCode);
}

} // namespace

ZubImage::ZubImage(std::string name, int creationCode)
    : m_name(std::move(name)), m_creationCode(creationCode) {}

// Defaulted here rather than in the header, because owning pointers need the complete types they
// delete, and this source includes them.
ZubImage::~ZubImage() = default;

void ZubImage::setPaletteMode(bool on) {
    g_paletteMode = on;
}
bool ZubImage::paletteMode() {
    return g_paletteMode;
}

// The number of bytes raw data must hold at least, worked out in 64 bits; 0 for an empty size or
// no samples. createLoaded compares it with the length it was given before it lets loadRaw read.
std::uint64_t ZubImage::expectedRawSize(platform::gfx::Size size, int samplesPerPixel, int bitsAllocated,
                                        int photometric, const std::uint8_t* palette, int paletteBits) {
    if (size.cx <= 0 || size.cy <= 0 || samplesPerPixel < 1) {
        return 0;
    }
    const std::uint64_t plane = static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy);
    if (palette != nullptr) {
        // Palette indices: one plane whose elements are as wide as the indices.
        return plane * (paletteBits > 8 ? 2 : 1);
    }
    if (photometric == 7) {
        // Y0 Y1 Cb Cr for each pair of pixels: an odd row still holds a whole last group.
        const std::uint64_t groups = (static_cast<std::uint64_t>(size.cx) + 1) / 2;
        // A row of 5 pixels takes 3 groups, so 5 × 2 pixels of 8 bits need 3 × 4 × 2 = 24 bytes,
        // where three full samples per pixel would need 30.
        return groups * 4 * static_cast<std::uint64_t>(size.cy) * (bitsAllocated > 8 ? 2 : 1);
    }
    return plane * static_cast<std::uint64_t>(samplesPerPixel) * (bitsAllocated > 8 ? 2 : 1);
}

std::unique_ptr<ZubImage> ZubImage::create(int creationCode, platform::gfx::Size size, int samplesPerPixel,
                                           int bitsStored, int bitsAllocated, bool isSigned, bool monochrome1,
                                           int planarConfiguration, int compressionKind, int photometric,
                                           const std::uint8_t* data, std::size_t length,
                                           const std::uint8_t* palette, int paletteBits,
                                           const ImageOverlay* overlay, int overlayBitPosition,
                                           bool maskToBitsStored) {
    std::unique_ptr<ZubImage> image =
        createLoaded(creationCode, size, samplesPerPixel, bitsStored, bitsAllocated, isSigned, monochrome1,
                     planarConfiguration, compressionKind, photometric, data, length, palette, paletteBits,
                     overlay, overlayBitPosition, maskToBitsStored);
    // Only loaded single-sample data without a palette are widened: palette input holds indices
    // and colour bytes, which have no sign, and without data there is nothing to convert.
    if (image && data != nullptr && isSigned && bitsAllocated <= 8 && samplesPerPixel == 1 &&
        palette == nullptr) {
        return image->widenedSigned();
    }
    return image;
}

// Makes a signed 16-bit image of the same size from 8-bit samples by extending their sign from the
// highest stored bit. bitsStored stays as it was, only the allocated width grows; null when either
// buffer cannot be reached.
std::unique_ptr<ZubImage> ZubImage::widenedSigned() const {
    std::unique_ptr<ZubImage> wide = newKind(16, true, m_creationCode);
    wide->setGeometry({m_width, m_height}, 1, m_bitsStored, 16, true, m_monochrome1);
    util::BufferPtr<std::uint8_t> from(m_pixels.get());
    util::BufferPtr<std::int16_t> to(wide->m_pixels.get());
    if (from.get() == nullptr || to.get() == nullptr) {
        return nullptr;
    }
    // With 8 bits stored signBit is 128 and mask 255, so 240 becomes 240 - 256 = -16 while 100
    // stays 100. With 6 bits stored they are 32 and 63: bits above the sixth are cleared first,
    // and 63 becomes -1.
    const int signBit = 1 << (m_bitsStored - 1);
    const int mask = (signBit << 1) - 1;
    const std::size_t count = static_cast<std::size_t>(bytesPerRow()) * static_cast<std::size_t>(m_height);
    for (std::size_t i = 0; i < count; ++i) {
        const int value = from.get()[i] & mask;
        to.get()[i] = static_cast<std::int16_t>((value & signBit) != 0 ? value - (signBit << 1) : value);
    }
    return wide;
}

// Rejects what cannot be decoded, prepares an image of the right kind and hands the data to the
// loader for its compression. The order matters: setGeometry must run before a loader, since it
// allocates the pixel buffer and records the sample layout.
std::unique_ptr<ZubImage>
ZubImage::createLoaded(int creationCode, platform::gfx::Size size, int samplesPerPixel, int bitsStored,
                       int bitsAllocated, bool isSigned, bool monochrome1, int planarConfiguration,
                       int compressionKind, int photometric, const std::uint8_t* data, std::size_t length,
                       const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                       int overlayBitPosition, bool maskToBitsStored) {
    if (compressionKind == kMpeg2 || compressionKind == kJpegHierarchical) {
        // No decoder: a hierarchical stream must never be shown as if its bytes were pixels.
        return nullptr;
    }
    if (palette != nullptr && paletteBits != 8 && paletteBits != 16) {
        throw ZubReadException("Unsupported palette of " + std::to_string(paletteBits) + " bits");
    }
    if (palette != nullptr && bitsAllocated > 8) {
        // Palette colour becomes blue, green, red bytes: only the 8-bit kind can hold it, and the
        // 16-bit kinds would read their samples from data measured for the indices.
        throw ZubReadException(imageText(241));
    }
    std::unique_ptr<ZubImage> image = newKind(bitsAllocated, isSigned, creationCode);
    image->setGeometry(size, samplesPerPixel, bitsStored, bitsAllocated, isSigned, monochrome1);
    // Without data the caller gets an image whose geometry is set and whose buffer is allocated,
    // but which no loader has filled.
    if (data == nullptr) {
        return image;
    }
    // The first argument of loadCompressed depends on the sample width for the two lossy JPEG
    // kinds and for lossless JPEG; JPEG-LS and JPEG 2000 pass one number for both widths.
    const bool wide = bitsAllocated > 8;
    switch (compressionKind) {
    case kJpeg8:
    case kJpeg12:
        image->loadCompressed(wide ? 2 : 1, data, length, photometric, palette, paletteBits, overlay,
                              overlayBitPosition, maskToBitsStored);
        return image;
    case kJpegLossless:
        image->loadCompressed(wide ? 4 : 3, data, length, photometric, palette, paletteBits, overlay,
                              overlayBitPosition, maskToBitsStored);
        return image;
    case kJpegLs:
        image->loadCompressed(6, data, length, photometric, palette, paletteBits, overlay, overlayBitPosition,
                              maskToBitsStored);
        return image;
    case kJpeg2000:
        image->loadCompressed(5, data, length, photometric, palette, paletteBits, overlay, overlayBitPosition,
                              maskToBitsStored);
        return image;
    case kRle:
        // An exception while loading RLE data turns into a null result here; exceptions from the
        // other loaders pass on to the caller.
        try {
            image->loadEncapsulated(data, length, photometric, palette, paletteBits, overlay,
                                    overlayBitPosition, maskToBitsStored);
        } catch (const std::exception&) {
            return nullptr;
        }
        return image;
    default:
        // loadRaw is not told the length, so data shorter than the geometry demands must be turned
        // away here, or it would be read past its end.
        if (length <
            expectedRawSize(size, samplesPerPixel, bitsAllocated, photometric, palette, paletteBits)) {
            return nullptr;
        }
        image->loadRaw(data, planarConfiguration, photometric, palette, paletteBits, overlay,
                       overlayBitPosition, maskToBitsStored);
        return image;
    }
}

// Marks the zoomed copy as out of date. With free off its buffer and size stay, so that memory can
// be used again; with free on they are released as well.
void ZubImage::dropZoomCache(bool free) {
    if (free) {
        m_zoom.reset();
        m_zoomWidth = 0;
        m_zoomHeight = 0;
    }
    m_zoomValid = false;
}

std::size_t ZubImage::bufferSize() const {
    return m_pixels ? m_pixels->getCount() : 0;
}

// Checks everything before it changes a member, so when a check throws, the image keeps its former
// geometry and pixels. On success the old pixels are gone and a new buffer is requested.
void ZubImage::setGeometry(platform::gfx::Size size, int samplesPerPixel, int bitsStored, int bitsAllocated,
                           bool isSigned, bool monochrome1) {
    if (size.cx < 1 || size.cy < 1 || bitsAllocated < 1 || bitsAllocated > 16 || bitsStored < 1 ||
        bitsStored > bitsAllocated ||
        (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4)) {
        throw ZubReadException("Unsupported pixel geometry: " + std::to_string(size.cx) + " x " +
                               std::to_string(size.cy) + ", " + std::to_string(samplesPerPixel) +
                               " samples, bits stored " + std::to_string(bitsStored) + " of " +
                               std::to_string(bitsAllocated));
    }
    // Rows are padded to a multiple of 4 samples: 5 pixels of 3 samples make 15, rounded up to 16.
    // The size limit therefore counts the padding too.
    const std::uint64_t row =
        (static_cast<std::uint64_t>(samplesPerPixel) * static_cast<std::uint64_t>(size.cx) + 3) / 4 * 4;
    if (row * static_cast<std::uint64_t>(size.cy) * (bitsAllocated > 8 ? 2 : 1) > kMaxFrameBytes) {
        throw ZubReadException("Image too large: " + std::to_string(size.cx) + " x " +
                               std::to_string(size.cy));
    }
    m_width = size.cx;
    m_height = size.cy;
    m_samplesPerPixel = samplesPerPixel;
    m_bitsStored = bitsStored;
    m_bitsAllocated = bitsAllocated;
    m_isSigned = isSigned;
    m_monochrome1 = monochrome1;
    m_aspectExpanded = false;
    m_windowingTable.reset();
    // Released before the new buffer is made; assigning alone would hold both frames in memory for
    // a moment. The geometry members are set by then, because bytesPerRow takes no arguments and
    // depends on the object's state.
    m_pixels.reset();
    m_pixels = newBuffer(static_cast<std::size_t>(bytesPerRow()) * static_cast<std::size_t>(m_height));
}

// Takes the size from the caller, the sample format and display fields from source, and copies of
// the given byte buffers. It does not go through the checks of setGeometry, so size has to fit the
// bytes in pixels.
void ZubImage::copyFrom(platform::gfx::Size size, const ZubImage& source, const util::SyncDataBuffer* pixels,
                        const util::SyncDataBuffer* values) {
    m_width = size.cx;
    m_height = size.cy;
    m_samplesPerPixel = source.m_samplesPerPixel;
    m_bitsStored = source.m_bitsStored;
    m_bitsAllocated = source.m_bitsAllocated;
    m_isSigned = source.m_isSigned;
    m_monochrome1 = source.m_monochrome1;
    m_aspectExpanded = false;
    m_windowingTable.reset();
    copyDisplayFields(source);
    auto copyInto = [this](std::unique_ptr<util::IBufferObject>& target, const util::SyncDataBuffer* bytes) {
        // An absent or empty buffer leaves the target as it was.
        if (bytes == nullptr || bytes->getCount() <= 0 || bytes->getData() == nullptr) {
            return;
        }
        const auto count = static_cast<std::size_t>(bytes->getCount());
        const std::size_t element = sampleBytes();
        // The count is in bytes but newBuffer takes elements, so it is rounded up: 5 bytes of
        // 2-byte samples need 3 elements.
        target = newBuffer((count + element - 1) / element);
        if (!target) {
            return;
        }
        util::BufferPtr<std::uint8_t> guard(target.get());
        if (guard.get() != nullptr) {
            // The smaller of both sizes bounds the copy, so neither buffer is overrun if the new
            // one came out shorter.
            std::memcpy(guard.get(), bytes->getData(), std::min(count, target->getCount()));
        }
    };
    // The values accompany the pixels: without pixels they are not copied either.
    if (pixels != nullptr && pixels->getCount() > 0) {
        copyInto(m_pixels, pixels);
        copyInto(m_values, values);
    }
}

// The one list of display fields, shared by copyFrom and copyDisplayState; a new display setting
// has to be added here to survive a copy. The LUTs, the palette and the colour map are copied as
// pointers, so both images then refer to the same tables.
void ZubImage::copyDisplayFields(const ZubImage& source) {
    m_windowWidth = source.m_windowWidth;
    m_windowCenter = source.m_windowCenter;
    m_rescaleSlope = source.m_rescaleSlope;
    m_valueFactor = source.m_valueFactor;
    m_previousValueFactor = source.m_previousValueFactor;
    m_rescaleOffset = source.m_rescaleOffset;
    m_windowFunction = source.m_windowFunction;
    m_invert = source.m_invert;
    m_maskEnabled = source.m_maskEnabled;
    m_maskValue = source.m_maskValue;
    m_thresholdEnabled = source.m_thresholdEnabled;
    m_threshold = source.m_threshold;
    m_voiLut = source.m_voiLut;
    m_outputLut = source.m_outputLut;
    m_palette = source.m_palette;
    m_colorMap = source.m_colorMap;
    m_filterType = source.m_filterType;
    m_overlayDrawingMode = source.m_overlayDrawingMode;
    m_realWorldMappings = source.m_realWorldMappings;
    m_lutApplied = source.m_lutApplied;
}

void ZubImage::copyDisplayState(const ZubImage& source) {
    if (&source != this) {
        copyDisplayFields(source);
    }
}

// Copies the description of the pixels but not the pixels, and allocates no pixel buffer, unlike
// setGeometry. The overlay list is cloned, so later additions to one image do not show up in the
// other.
void ZubImage::copyGeometry(const ZubImage& source) {
    if (&source == this) {
        return;
    }
    m_width = source.m_width;
    m_height = source.m_height;
    m_samplesPerPixel = source.m_samplesPerPixel;
    m_bitsStored = source.m_bitsStored;
    m_bitsAllocated = source.m_bitsAllocated;
    m_isSigned = source.m_isSigned;
    m_monochrome1 = source.m_monochrome1;
    m_aspectExpanded = source.m_aspectExpanded;
    m_overlays = source.m_overlays ? source.m_overlays->clone() : nullptr;
}

void ZubImage::addOverlay(std::unique_ptr<ImageOverlay> overlay, bool) {
    if (!overlay) {
        return;
    }
    // The list is created with the first overlay, so an image without overlays may have a null
    // m_overlays.
    if (!m_overlays) {
        m_overlays = std::make_unique<ImageOverlayList>();
    }
    m_overlays->push_back(std::move(overlay));
}

bool ZubImage::isInverted() const {
    const bool wanted = m_invert && m_palette == nullptr && !paletteMode();
    // The comparison acts as an exclusive or: inverting a MONOCHROME1 image cancels out and gives
    // false. A palette or the palette mode switches off only the user's inversion; m_monochrome1
    // still counts, so such an image with m_monochrome1 set gives true.
    return wanted != m_monochrome1;
}

namespace {

// Assigns only a differing value and reports whether it did, which the setters pass on as their
// result.
template <typename T> bool store(T& field, T value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

bool ZubImage::setWindow(double width, double center) {
    const bool changed = m_windowWidth != width || m_windowCenter != center;
    m_windowWidth = width;
    m_windowCenter = center;
    return changed;
}

bool ZubImage::setWindowFunction(int function) {
    return store(m_windowFunction, function);
}

// Threshold, mask, inversion, palette and colour map change what the kept bitmap shows, so
// they drop it; the window and the LUTs leave it, as drawing at one size promises.
bool ZubImage::setThreshold(bool enabled, double value) {
    const bool changed = m_thresholdEnabled != enabled || m_threshold != value;
    m_thresholdEnabled = enabled;
    m_threshold = value;
    // Setting the same values again keeps the bitmap, so repeated calls cost no new rendering.
    if (changed)
        invalidateRender();
    return changed;
}

bool ZubImage::setMask(bool enabled, int value) {
    const bool changed = m_maskEnabled != enabled || m_maskValue != value;
    m_maskEnabled = enabled;
    m_maskValue = value;
    if (changed)
        invalidateRender();
    return changed;
}

bool ZubImage::setInvert(bool invert) {
    const bool changed = store(m_invert, invert);
    if (changed)
        invalidateRender();
    return changed;
}

// Unlike setColorMap it does not compare pointers: passing the same table again also drops the
// bitmap and returns true, so a table changed in place takes effect.
bool ZubImage::setPalette(const PaletteTable* palette) {
    m_palette = palette;
    invalidateRender();
    return true;
}

bool ZubImage::setColorMap(const ColorRangeMap* map) {
    const bool changed = store(m_colorMap, map);
    if (changed)
        invalidateRender();
    return changed;
}

// Reports a change on every call, even for the same pointer, and like setOutputLut leaves the kept
// bitmap alone.
bool ZubImage::setVoiLut(const OpacityData* lut) {
    m_voiLut = lut;
    return true;
}

bool ZubImage::setOutputLut(const OpacityData* lut) {
    m_outputLut = lut;
    return true;
}

bool ZubImage::setRescaleSlope(double slope) {
    return store(m_rescaleSlope, slope);
}

bool ZubImage::setRescaleOffset(double offset) {
    return store(m_rescaleOffset, offset);
}

bool ZubImage::setValueFactor(double factor) {
    // Leaving early protects m_previousValueFactor: going from 1 to 2 and then setting 2 again
    // keeps 1 as the previous factor instead of overwriting it with 2.
    if (m_valueFactor == factor) {
        return false;
    }
    m_previousValueFactor = m_valueFactor;
    m_valueFactor = factor;
    return true;
}

// Looks up the stored sample at (x, y) in the real-world mappings. It returns false without
// touching the outputs when there are no pixels or m_lutApplied is set.
bool ZubImage::realWorldValue(double& out, int x, int y, int sample, std::string* label,
                              std::string* explanation, std::string* codeValue, std::string* codeMeaning) {
    if (!hasPixels() || m_lutApplied)
        return false;
    return mapRealWorldValue(m_realWorldMappings, storedSample(x, y, sample), out, label, explanation,
                             codeValue, codeMeaning);
}

// Dropping m_drawInfo is what discards the kept bitmap; a new setter whose field alters that
// bitmap has to call this as well.
void ZubImage::invalidateRender() {
    m_drawInfo.reset();
}
