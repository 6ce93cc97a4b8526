// 12-bit and lossless JPEG through DCMTK's IJG libraries (8, 12 and 16 bits per sample), which
// a module of their own brings in at the first such frame.
#include <string>
#include <vector>

#include "platform/codec/JpegFrameHeader.h"
#include "platform/codec/internal/CodecEntryPoints.h"
#include "platform/codec/module/DcmtkJpegDecoders.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/ShippedFiles.h"

namespace platform::codec::internal {

namespace {

/// The module's table: beside the program or in its installed prefix, else where the build made
/// it. Loaded once, it stays until the program ends; null (and said once) when it cannot be loaded.
const DcmtkJpegDecoders* decoders() {
    static const DcmtkJpegDecoders* table = [] {
        std::string refusal;
        void* module = loadShippedModule(kDcmtkJpegModuleName, KY_DCMTKJPEG_MODULE, &refusal);
        using Entry = const DcmtkJpegDecoders* (*)();
        auto entry = reinterpret_cast<Entry>(libraryEntry(module, kDcmtkJpegEntry));
        if (entry == nullptr) {
            errorOutput(std::string("The JPEG decoders of ") + kDcmtkJpegModuleName + " could not be loaded" +
                        (refusal.empty() ? std::string() : ": " + refusal) + "\n");
            return static_cast<const DcmtkJpegDecoders*>(nullptr);
        }
        return entry();
    }();
    return table;
}

int decodeWith(int bits, const std::uint8_t* data, std::size_t length, RawTarget& target, bool lossless,
               int minBits, int maxBits) {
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
    const DcmtkJpegDecoders* library = decoders();
    if (library == nullptr) {
        return kCodecDecodeFailed;
    }
    if (const int status = library->decode(bits, data, length, out, packedBytes, target.isSigned);
        status != kCodecOk) {
        return status;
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
    return decodeWith(12, data, length, target, false, 9, 12);
}

int decodeLossless8(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    if (target.sampleBytes() != 1) {
        return kCodecMismatch;
    }
    return decodeWith(8, data, length, target, true, 2, 8);
}

int decodeLossless16(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    if (target.sampleBytes() != 2) {
        return kCodecMismatch;
    }
    return decodeWith(16, data, length, target, true, 2, 16);
}

int losslessSizeInfo8(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    return sizeInfo(data, length, info, 2, 8);
}

int losslessSizeInfo16(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    return sizeInfo(data, length, info, 9, 16);
}

} // namespace platform::codec::internal
