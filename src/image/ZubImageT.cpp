#include "image/ZubImageT.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/messages/MessageIds.h"
#include "core/streams/ZubStream.h"
#include "core/system/BufferFactory.h"
#include "core/system/BufferPtr.h"
#include "core/system/DataBuffer.h"
#include "image/ImageMessages.h"
#include "image/ImageOverlay.h"
#include "image/OpacityData.h"
#include "image/PixelConvert.h"
#include "image/Raw2Jpg.h"
#include "image/internal/SampleReader.h"

namespace {

enum Photometric {
    kMonochrome = 1,
    kRgb = 2,
    kHsv = 3,
    kArgb = 4,
    kCmyk = 5,
    kYbrFull = 6,
    kYbrFull422 = 7,
    kYbrPartial422 = 8,
    kYbrRcp = 9,
    kYbrIct = 10,
    kYbrRct = 11
};

/// The refusal of an unsupported photometric code: RLE texts start at 228, raw ones at 235.
void refuseUnsupported(int photometric, unsigned firstText, unsigned incorrectText) {
    switch (photometric) {
    case kHsv:
    case kArgb:
    case kCmyk:
        throw ZubReadException(imageText(firstText + static_cast<unsigned>(photometric - kHsv)));
    case kYbrPartial422:
    case kYbrRcp:
    case kYbrIct:
        throw ZubReadException(
            imageText(firstText + 3 + static_cast<unsigned>(photometric - kYbrPartial422)));
    default:
        if (photometric < kMonochrome || photometric > kYbrRct) {
            throw ZubReadException(imageText(incorrectText));
        }
    }
}

/// A decoder type that can hold indices of paletteBits bits.
int indexDecoderType(int decoderType, int paletteBits) {
    if (paletteBits > 8 && (decoderType == 1 || decoderType == 3)) {
        return decoderType + 1;
    }
    return decoderType;
}

/// Expands palette indices (packed, 8 or 16 bits) into blue, green, red rows.
void expandPalette(std::uint8_t* out, int width, int height, std::size_t stride, const void* indices,
                   const std::uint8_t* palette, int paletteBits) {
    if (paletteBits > 8) {
        paletteToBgr16(out, width, height, stride, static_cast<const std::uint16_t*>(indices), palette);
    } else {
        paletteToBgr8(out, width, height, stride, static_cast<const std::uint8_t*>(indices), palette);
    }
}

} // namespace

template <typename T> std::int32_t ZubImageT<T>::storedSample(int x, int y, int sample) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || sample < 0 || sample >= m_samplesPerPixel)
        return kOutside;
    util::BufferPtr<T> pixels(m_pixels.get());
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow()) +
                              static_cast<std::size_t>(x) * static_cast<std::size_t>(m_samplesPerPixel) +
                              static_cast<std::size_t>(sample);
    return pixels.get() != nullptr && index < pixels.count() ? pixels.get()[index] : kOutside;
}

template <typename T> double ZubImageT<T>::pixelValue(int x, int y, int sample) {
    return image_internal::SampleReader<T>(*this).value(x, y, sample);
}

template <typename T> double ZubImageT<T>::pixelValueFast(int x, int y, int sample) {
    const image_internal::SampleReader<T> reader(*this);
    return reader.ok() ? double(reader.fast(x, y, sample)) : 0.0;
}

template <typename T> double ZubImageT<T>::pixelValueMean(int x, int y) {
    return image_internal::SampleReader<T>(*this).mean3(x, y);
}

template <typename T> void ZubImageT<T>::applyLUT(const OpacityData* lut) {
    if (lut == nullptr || !m_pixels)
        return;
    util::BufferPtr<T> pixels(m_pixels.get());
    T* p = pixels.get();
    if (p == nullptr)
        return;
    const std::size_t count = std::min(pixels.count(), static_cast<std::size_t>(bytesPerRow()) *
                                                           static_cast<std::size_t>(m_height));
    for (std::size_t i = 0; i < count; ++i) {
        if constexpr (sizeof(T) == 1)
            p[i] = lut->lookup8(p[i]);
        else
            p[i] = static_cast<T>(lut->lookup16(static_cast<std::uint16_t>(p[i]), m_bitsStored));
    }
    m_lutApplied = true;
}

template <typename T> ZubImageT<T>::~ZubImageT() {
    m_pixels.reset();
    m_values.reset();
    m_filtered.reset();
    m_zoom.reset();
    m_secondary.reset();
    m_zoomValid = false;
    m_zoomWidth = m_zoomHeight = 0;
}

template <typename T> std::unique_ptr<util::IBufferObject> ZubImageT<T>::newBuffer(std::size_t count) const {
    return namedBuffer(m_name, count);
}

template <typename T>
std::unique_ptr<util::IBufferObject> ZubImageT<T>::namedBuffer(const std::string& name, std::size_t count) {
    using Element = std::conditional_t<
        std::is_same_v<T, std::int16_t>, short,
        std::conditional_t<std::is_same_v<T, std::uint16_t>, unsigned short, unsigned char>>;
    return util::createBuffer<Element>(name, count);
}

template <typename T> std::unique_ptr<ZubImage> ZubImageT<T>::clone(bool shared) const {
    auto copy = std::make_unique<ZubImageT<T>>(m_name, m_creationCode);
    copy->copyGeometry(*this);
    copy->copyDisplayState(*this);
    auto take = [&](const std::unique_ptr<util::IBufferObject>& from,
                    std::unique_ptr<util::IBufferObject>& to) {
        to.reset();
        if (!from) {
            return;
        }
        to = newBuffer(0);
        if (!to) {
            return;
        }
        if (shared) {
            to->attach(*from);
        } else {
            to->assign(*from);
        }
    };
    take(m_pixels, copy->m_pixels);
    take(m_values, copy->m_values);
    take(m_filtered, copy->m_filtered);
    copy->m_filteredWith = m_filteredWith;
    return copy;
}

template <typename T>
void ZubImageT<T>::loadColour8(int decoderType, const std::uint8_t* data, std::size_t length, int photometric,
                               const std::uint8_t* palette, int paletteBits) {
    util::BufferPtr<std::uint8_t> guard(m_pixels.get());
    if (guard.get() == nullptr) {
        return;
    }
    if (m_samplesPerPixel != 3) {
        throw ZubReadException(imageText(msg::kRawIncorrect));
    }
    const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    const std::size_t stride = static_cast<std::size_t>(bytesPerRow());
    if (palette != nullptr) {
        const std::size_t bytes = pixels * (paletteBits > 8 ? 2 : 1);
        util::DataBuffer<std::uint8_t> indices("", bytes);
        if (indices.data() == nullptr) {
            return;
        }
        Raw2Jpg::getInstance().decode(indexDecoderType(decoderType, paletteBits), data, length, m_width,
                                      m_height, paletteBits, paletteBits, 1, indices.data(), bytes, false,
                                      m_isSigned);
        expandPalette(guard.get(), m_width, m_height, stride, indices.data(), palette, paletteBits);
        return;
    }
    // Decoders put out whole pixels whatever the stream's subsampling: both YBR codes take the
    // full conversion, and only when the codec has not converted already.
    util::DataBuffer<std::uint8_t> packed("", pixels * 3);
    if (packed.data() == nullptr) {
        return;
    }
    const bool converted =
        Raw2Jpg::getInstance().decode(decoderType, data, length, m_width, m_height, m_bitsStored,
                                      m_bitsAllocated, 3, packed.data(), pixels * 3, false, m_isSigned);
    if (converted || (photometric != kYbrFull && photometric != kYbrFull422)) {
        rgbToBgr(guard.get(), packed.data(), m_width, m_height, false);
    } else {
        ybrFullToBgr(guard.get(), packed.data(), m_width, m_height, false);
    }
}

template <typename T>
void ZubImageT<T>::loadCompressed(int decoderType, const std::uint8_t* data, std::size_t length,
                                  int photometric, const std::uint8_t* palette, int paletteBits,
                                  const ImageOverlay* overlay, int overlayBitPosition,
                                  bool maskToBitsStored) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (palette != nullptr || photometric == kYbrFull || photometric == kYbrFull422) {
            loadColour8(decoderType, data, length, photometric, palette, paletteBits);
            return;
        }
    }
    util::BufferPtr<T> guard(m_pixels.get());
    if (guard.get() == nullptr) {
        return;
    }
    const bool labelledRgb = photometric == kRgb && palette == nullptr && m_samplesPerPixel == 3;
    Raw2Jpg::getInstance().decode(decoderType, data, length, m_width, m_height, m_bitsStored, m_bitsAllocated,
                                  m_samplesPerPixel, guard.get(), m_pixels->getCount(), true, m_isSigned,
                                  labelledRgb);
    finishSamples(guard.get(), overlay, overlayBitPosition, maskToBitsStored);
}

template <typename T>
void ZubImageT<T>::loadEncapsulated(const std::uint8_t* data, std::size_t length, int photometric,
                                    const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                                    int overlayBitPosition, bool maskToBitsStored) {
    util::BufferPtr<T> guard(m_pixels.get());
    if (guard.get() == nullptr) {
        return;
    }
    Raw2Jpg& codec = Raw2Jpg::getInstance();
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        refuseUnsupported(photometric, 228, msg::kRleIncorrect);
        const bool colour = palette != nullptr || photometric == kYbrFull || photometric == kYbrFull422 ||
                            photometric == kYbrRct;
        if (colour && m_samplesPerPixel != 3) {
            throw ZubReadException(imageText(msg::kRleIncorrect));
        }
        const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        const std::size_t stride = static_cast<std::size_t>(bytesPerRow());
        if (palette != nullptr) {
            const std::size_t bytes = pixels * (paletteBits > 8 ? 2 : 1);
            util::DataBuffer<std::uint8_t> indices("", bytes);
            codec.decodeRle(data, length, m_width, m_height, paletteBits, paletteBits, 1, indices.data(),
                            bytes, false);
            expandPalette(guard.get(), m_width, m_height, stride, indices.data(), palette, paletteBits);
            return;
        }
        if (photometric == kYbrFull422) {
            const int groups = (m_width + 1) / 2;
            const std::size_t bytes =
                static_cast<std::size_t>(groups) * static_cast<std::size_t>(m_height) * 4;
            util::DataBuffer<std::uint8_t> packed("", bytes);
            codec.decodeRle(data, length, groups, m_height, 8, 8, 4, packed.data(), bytes, false);
            ybrFull422ToBgr(guard.get(), packed.data(), m_width, m_height, false);
            return;
        }
        if (photometric == kYbrFull || photometric == kYbrRct) {
            util::DataBuffer<std::uint8_t> packed("", pixels * 3);
            codec.decodeRle(data, length, m_width, m_height, m_bitsStored, m_bitsAllocated, 3, packed.data(),
                            pixels * 3, false);
            (photometric == kYbrFull ? ybrFullToBgr : ybrRctToBgr)(guard.get(), packed.data(), m_width,
                                                                   m_height, false);
            return;
        }
    }
    codec.decodeRle(data, length, m_width, m_height, m_bitsStored, m_bitsAllocated, m_samplesPerPixel,
                    guard.get(), m_pixels->getCount(), true);
    finishSamples(guard.get(), overlay, overlayBitPosition, maskToBitsStored);
}

template <typename T>
void ZubImageT<T>::loadRaw(const std::uint8_t* data, int planarConfiguration, int photometric,
                           const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                           int overlayBitPosition, bool maskToBitsStored) {
    util::BufferPtr<T> guard(m_pixels.get());
    if (guard.get() == nullptr) {
        return;
    }
    T* out = guard.get();
    const auto stride = static_cast<std::size_t>(bytesPerRow());
    const auto width = static_cast<std::size_t>(m_width);
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (palette != nullptr) {
            if (m_samplesPerPixel != 3) {
                throw ZubReadException(imageText(msg::kRawIncorrect));
            }
            if (paletteBits > 8) {
                // The indices may sit at any byte address: align them first.
                const std::size_t count = width * static_cast<std::size_t>(m_height);
                util::DataBuffer<std::uint16_t> indices("", count);
                std::memcpy(indices.data(), data, count * 2);
                paletteToBgr16(out, m_width, m_height, stride, indices.data(), palette);
            } else {
                paletteToBgr8(out, m_width, m_height, stride, data, palette);
            }
            return;
        }
        if (m_samplesPerPixel == 1) {
            for (int y = 0; y < m_height; ++y) {
                std::memcpy(out + static_cast<std::size_t>(y) * stride,
                            data + static_cast<std::size_t>(y) * width, width);
            }
            return;
        }
        refuseUnsupported(photometric, 235, msg::kRawIncorrect);
        if (m_samplesPerPixel != 3 || photometric == kMonochrome) {
            throw ZubReadException(imageText(msg::kRawIncorrect));
        }
        const bool planar = planarConfiguration != 0;
        switch (photometric) {
        case kRgb:
            rgbToBgr(out, data, m_width, m_height, planar);
            return;
        case kYbrFull:
            ybrFullToBgr(out, data, m_width, m_height, planar);
            return;
        case kYbrFull422:
            ybrFull422ToBgr(out, data, m_width, m_height, false);
            return;
        default:
            ybrRctToBgr(out, data, m_width, m_height, planar);
            return;
        }
    } else {
        if (m_samplesPerPixel > 1) {
            throw ZubReadException(imageText(msg::kWideColour));
        }
        // Little-endian words at any byte address: copied row by row into the aligned buffer.
        for (int y = 0; y < m_height; ++y) {
            std::memcpy(out + static_cast<std::size_t>(y) * stride,
                        data + static_cast<std::size_t>(y) * width * 2, width * 2);
        }
        finishSamples(out, overlay, overlayBitPosition, maskToBitsStored);
    }
}

template <typename T>
void ZubImageT<T>::finishSamples(T* pixels, const ImageOverlay* overlay, int overlayBitPosition,
                                 bool maskToBitsStored) {
    if constexpr (std::is_same_v<T, std::int16_t>) {
        if (m_bitsStored < 16) {
            signExtend16(pixels, 0, pixels,
                         static_cast<std::size_t>(bytesPerRow()) * static_cast<std::size_t>(m_height),
                         m_bitsStored, 1);
        }
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        if (overlay != nullptr) {
            // The overlay's bits live in the high bits: they stay in the values and fill the plane.
            takeOverlayBits(pixels, *overlay, overlayBitPosition);
            return;
        }
        if (maskToBitsStored && m_bitsStored < 16) {
            const auto mask = static_cast<std::uint16_t>((1u << m_bitsStored) - 1);
            const auto row = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_samplesPerPixel);
            for (int y = 0; y < m_height; ++y) {
                T* line = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow());
                for (std::size_t x = 0; x < row; ++x) {
                    line[x] &= mask;
                }
            }
        }
    } else {
        (void)pixels, (void)overlay, (void)overlayBitPosition, (void)maskToBitsStored;
    }
}

template <typename T>
void ZubImageT<T>::takeOverlayBits(const T* pixels, const ImageOverlay& overlay, int overlayBitPosition) {
    std::unique_ptr<ImageOverlay> copy = overlay.clone();
    std::uint8_t* bits = copy->getBits();
    if (bits != nullptr && overlayBitPosition >= 0 && overlayBitPosition < 16) {
        const int rows = copy->rows();
        const int columns = copy->columns();
        const auto test = static_cast<std::uint16_t>(1u << overlayBitPosition);
        const auto stride = static_cast<std::size_t>(bytesPerRow());
        for (int r = 0; r < rows; ++r) {
            const int y = copy->top() - 1 + r;
            if (y < 0 || y >= m_height) {
                continue;
            }
            for (int c = 0; c < columns; ++c) {
                const int x = copy->left() - 1 + c;
                if (x < 0 || x >= m_width) {
                    continue;
                }
                const T sample =
                    pixels[static_cast<std::size_t>(y) * stride +
                           static_cast<std::size_t>(x) * static_cast<std::size_t>(m_samplesPerPixel)];
                if (static_cast<std::uint16_t>(sample) & test) {
                    const std::size_t n = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                          static_cast<std::size_t>(c);
                    bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] | (1u << (n % 8)));
                }
            }
        }
    }
    addOverlay(std::move(copy), false);
}

template class ZubImageT<std::uint8_t>;
template class ZubImageT<std::int16_t>;
template class ZubImageT<std::uint16_t>;
