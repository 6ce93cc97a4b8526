// The module of DCMTK's IJG decoders: it alone links DCMTK.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdijg12.h>
#include <dcmtk/dcmjpeg/djdijg16.h>
#include <dcmtk/dcmjpeg/djdijg8.h>

#include "platform/codec/CodecEntries.h"
#include "platform/codec/module/DcmtkJpegDecoders.h"

namespace {

using platform::codec::kCodecDecodeFailed;
using platform::codec::kCodecOk;
using platform::codec::kCodecUnsupported;

/// Lossy streams are converted from YCbCr as the library sees fit; lossless ones come out as
/// stored, so that the loader converts them once by their photometric interpretation.
const DJCodecParameter& decodingParameters() {
    static const DJCodecParameter parameters(ECC_lossyYCbCr, EDC_lossyOnly, EUC_never, EPC_default);
    return parameters;
}

template <typename Decoder>
int decodeWith(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t outBytes,
               bool isSigned) {
    Decoder decoder(decodingParameters(), OFFalse);
    if (decoder.init().bad()) {
        return kCodecDecodeFailed;
    }
    const OFCondition status = decoder.decode(const_cast<Uint8*>(data), static_cast<Uint32>(length), out,
                                              static_cast<Uint32>(outBytes), isSigned ? OFTrue : OFFalse);
    if (status.bad()) {
        return status.code() != 0 ? static_cast<int>(status.code()) : kCodecDecodeFailed;
    }
    return kCodecOk;
}

int decode(int bits, const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t outBytes,
           bool isSigned) {
    switch (bits) {
    case 8:
        return decodeWith<DJDecompressIJG8Bit>(data, length, out, outBytes, isSigned);
    case 12:
        return decodeWith<DJDecompressIJG12Bit>(data, length, out, outBytes, isSigned);
    case 16:
        return decodeWith<DJDecompressIJG16Bit>(data, length, out, outBytes, isSigned);
    default:
        return kCodecUnsupported;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::codec::DcmtkJpegDecoders*
kyDcmtkJpegDecoders() {
    static const platform::codec::DcmtkJpegDecoders decoders{decode};
    return &decoders;
}
