#pragma once

#include <cstdint>
#include <type_traits>

#include "image/ZubImage.h"

/// The three kinds of pixel image, written once on their sample type: unsigned 8-bit (grey, or
/// colour in blue, green, red), signed 16-bit and unsigned 16-bit (one sample).
template <typename T> class ZubImageT final : public ZubImage {
public:
    /// What positions off the image read as: the lowest value the kind keeps.
    static constexpr T kOutside = std::is_same_v<T, std::int16_t> ? T(-32766) : T(0);

    ZubImageT(std::string name, int creationCode) : ZubImage(std::move(name), creationCode) {}
    ~ZubImageT() override;

    std::unique_ptr<ZubImage> clone(bool shared) const override;
    void applyLUT(const OpacityData* lut) override;
    double pixelValue(int x, int y, int sample) override;
    double pixelValueFast(int x, int y, int sample) override;
    double pixelValueMean(int x, int y) override;
    util::IBufferObject* pixelBuffer(bool raw = true) override;
    bool buildZoomCache(double zoom, int width, int height, int type) override;
    bool buildSecondary(double zoom, int width, int height, int type) override;
    bool renderToDIB(util::SyncDataBuffer& target, bool fromSecondary, int overlayAngle, bool mirror,
                     const platform::gfx::RECT& rect) override;
    bool render12bit(util::SyncDataBuffer& target, int overlayAngle, bool mirror) override;
    void flipRotate(int angle, bool mirror) override;
    void expandToSquarePixels(double pixelWidth, double pixelHeight) override;
    bool extractRotated(util::SyncDataBuffer& output, bool invert, int angle, bool mirror,
                        const platform::gfx::RECT& rect) override;
    bool crop(int left, int top, int right, int bottom) override;
    void loadCompressed(int decoderType, const std::uint8_t* data, std::size_t length, int photometric,
                        const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                        int overlayBitPosition, bool maskToBitsStored) override;
    void loadEncapsulated(const std::uint8_t* data, std::size_t length, int photometric,
                          const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                          int overlayBitPosition, bool maskToBitsStored) override;
    void loadRaw(const std::uint8_t* data, int planarConfiguration, int photometric,
                 const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                 int overlayBitPosition, bool maskToBitsStored) override;

protected:
    std::unique_ptr<util::IBufferObject> newBuffer(std::size_t count) const override;
    std::size_t sampleBytes() const override { return sizeof(T); }
    std::int32_t storedSample(int x, int y, int sample) override;

private:
    /// A buffer of the kind's sample type from the buffer factory; an empty name gives private
    /// storage.
    static std::unique_ptr<util::IBufferObject> namedBuffer(const std::string& name, std::size_t count);
    /// A sample inverted as the kind inverts for extraction.
    T invertSample(T value) const;
    /// The 8-bit kind's colour paths: palette expansion and YBR conversion after decoding.
    void loadColour8(int decoderType, const std::uint8_t* data, std::size_t length, int photometric,
                     const std::uint8_t* palette, int paletteBits);
    /// What the 16-bit kinds do after their samples are in place: sign extension, or overlay
    /// extraction from the high bits, or masking to bits stored.
    void finishSamples(T* pixels, const ImageOverlay* overlay, int overlayBitPosition, bool maskToBitsStored);
    void takeOverlayBits(const T* pixels, const ImageOverlay& overlay, int overlayBitPosition);
    /// One multi-sample pixel of the 8-bit kind: grey per sample, or the palette colour of their
    /// mean.
    void renderColourPixel(const T* in, std::uint8_t* px, const RenderWindow& window,
                           const std::uint8_t* table);
};

using ZubImage8 = ZubImageT<std::uint8_t>;
using ZubImage16 = ZubImageT<std::int16_t>;
using ZubImage16u = ZubImageT<std::uint16_t>;

extern template class ZubImageT<std::uint8_t>;
extern template class ZubImageT<std::int16_t>;
extern template class ZubImageT<std::uint16_t>;
