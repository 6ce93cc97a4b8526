#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/JPEGConvertException.h"
#include "platform/codec/CodecEntries.h"

/// The one front end through which compressed pixel data is decoded and JPEG files are written.
/// It binds the codec entries by name, brings their output into the layout the caller asks for
/// and turns every failure into a `JPEGConvertException`.
///
/// Output layouts: with dibLayout rows are padded to a multiple of 4 samples and colour comes
/// blue, green, red; without it rows are packed and colour comes red, green, blue. Samples are
/// bytes up to 8 bits allocated, else 16-bit words. Each call names its output's capacity in
/// bytes; the entries compare the stream's own header with the promised geometry and that
/// capacity before they write.
///
/// The entries keep their state per call, so decodes run concurrently without a lock.
class Raw2Jpg {
public:
    /// The process-wide front end, bound to the linked codecs.
    static Raw2Jpg& getInstance();

    /// A front end bound to the given entries; an empty entry fails as an unloadable codec.
    explicit Raw2Jpg(const platform::codec::CodecEntries& entries);
    virtual ~Raw2Jpg() = default;

    /// Decoder types: 1 JPEG 8-bit, 2 JPEG 12-bit, 3 lossless JPEG up to 8 bits, 4 lossless
    /// JPEG above 8 bits, 5 JPEG 2000, 6 JPEG-LS. Returns true when the codec already turned
    /// YCbCr colour into RGB (lossy JPEG, JPEG 2000 with its component transform), so that the
    /// caller must not convert again. labelledRgb: the data set names the samples RGB (see
    /// `platform::codec::RawTarget::labelledRgb`).
    bool decode(int type, const std::uint8_t* data, std::size_t length, int width, int height, int bitsStored,
                int bitsAllocated, int samplesPerPixel, void* output, std::size_t outputBytes, bool dibLayout,
                bool isSigned, bool labelledRgb = false);
    /// Decodes DICOM RLE data.
    void decodeRle(const std::uint8_t* data, std::size_t length, int width, int height, int bitsStored,
                   int bitsAllocated, int samplesPerPixel, void* output, std::size_t outputBytes,
                   bool dibLayout);
    /// The size of a JPEG (types 1, 2), lossless JPEG (3, 4), JPEG 2000 (5) or JPEG-LS (6) stream.
    void getSizeInfo(int type, const std::uint8_t* data, std::size_t length, std::uint16_t& width,
                     std::uint16_t& height, std::uint16_t& bits, std::uint16_t& bitsAllocated,
                     int& samplesPerPixel);
    /// Writes a JPEG file from rows of rowBytes bytes (blue, green, red for three samples).
    void encodeJpeg(const std::string& path, const std::uint8_t* pixels, int width, int height, int rowBytes,
                    int quality, int a, int b, int c, int samplesPerPixel);

private:
    platform::codec::CodecEntries m_entries;
};
