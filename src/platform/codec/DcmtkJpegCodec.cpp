// 12-bit and lossless JPEG through DCMTK's IJG libraries (8, 12 and 16 bits per sample).
#include <memory>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdijg12.h>
#include <dcmtk/dcmjpeg/djdijg16.h>
#include <dcmtk/dcmjpeg/djdijg8.h>

#include "platform/codec/JpegFrameHeader.h"
#include "platform/codec/internal/CodecEntryPoints.h"

namespace platform::codec::internal {

namespace {

/// Lossy streams are converted from YCbCr as the library sees fit; lossless ones come out as
/// stored, so that the loader converts them once by their photometric interpretation.
const DJCodecParameter& decodingParameters() {
    static const DJCodecParameter parameters(ECC_lossyYCbCr, EDC_lossyOnly, EUC_never, EPC_default);
    return parameters;
}

template <typename Decoder>
int decodeWith(const std::uint8_t* data, std::size_t length, RawTarget& target, bool lossless, int minBits,
               int maxBits) {
    JpegFrameHeader header;
    if (const int refused = header.check(data, length, target, lossless, minBits, maxBits);
        refused != kCodecOk) {
        return refused;
    }
    if (length > 0xFFFFFFFFu) {
        return kCodecBadStream;
    }
    // The library writes packed rows; pad or reorder through a frame of its own size when the
    // target wants another layout.
    const std::size_t packedBytes =
        target.packedRowSamples() * static_cast<std::size_t>(target.height) * target.sampleBytes();
    std::vector<std::uint8_t> staging;
    std::uint8_t* out = static_cast<std::uint8_t*>(target.data);
    if (!wantsPackedRows(target)) {
        staging.resize(packedBytes);
        out = staging.data();
    }
    Decoder decoder(decodingParameters(), OFFalse);
    if (decoder.init().bad()) {
        return kCodecDecodeFailed;
    }
    const OFCondition status =
        decoder.decode(const_cast<Uint8*>(data), static_cast<Uint32>(length), out,
                       static_cast<Uint32>(packedBytes), target.isSigned ? OFTrue : OFFalse);
    if (status.bad()) {
        return status.code() != 0 ? static_cast<int>(status.code()) : kCodecDecodeFailed;
    }
    target.colourConverted = !lossless && target.samplesPerPixel == 3;
    if (!staging.empty()) {
        storePackedRows(staging.data(), target);
    }
    return kCodecOk;
}

int sizeInfo(const std::uint8_t* data, std::size_t length, FrameInfo& out, int minBits, int maxBits) {
    JpegFrameHeader header;
    if (!header.read(data, length)) {
        return kCodecBadStream;
    }
    if (header.hierarchical() || !header.lossless()) {
        return kCodecUnsupported;
    }
    if (header.precision < minBits || header.precision > maxBits) {
        return kCodecMismatch;
    }
    out = {header.width, header.height, header.precision, header.components};
    return kCodecOk;
}

} // namespace

int decodeJpeg12(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    if (target.sampleBytes() != 2) {
        return kCodecMismatch;
    }
    return decodeWith<DJDecompressIJG12Bit>(data, length, target, false, 9, 12);
}

int decodeLossless8(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    if (target.sampleBytes() != 1) {
        return kCodecMismatch;
    }
    return decodeWith<DJDecompressIJG8Bit>(data, length, target, true, 2, 8);
}

int decodeLossless16(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    if (target.sampleBytes() != 2) {
        return kCodecMismatch;
    }
    return decodeWith<DJDecompressIJG16Bit>(data, length, target, true, 2, 16);
}

int losslessSizeInfo8(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    return sizeInfo(data, length, info, 2, 8);
}

int losslessSizeInfo16(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    return sizeInfo(data, length, info, 9, 16);
}

} // namespace platform::codec::internal
