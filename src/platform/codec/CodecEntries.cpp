/*
 * Supplies the table of codec functions and the target layout helpers that the decoders share. A
 * decoder has fits() confirm the room, asks wantsPackedRows() whether it may write directly, and
 * otherwise decodes into a packed buffer that storePackedRows() copies out with row padding and
 * blue-green-red order applied.
 */
#include "platform/codec/CodecEntries.h"

#include <algorithm>
#include <cstring>

#include "platform/codec/StreamKind.h"
#include "platform/codec/internal/CodecEntryPoints.h"

namespace platform::codec {

bool RawTarget::fits() const {
    if (data == nullptr || width <= 0 || height <= 0 || samplesPerPixel <= 0 ||
        rowSamples < packedRowSamples()) {
        return false;
    }
    // In 64 bits: a lying header must not wrap the product into a small number.
    const std::uint64_t lastRow =
        static_cast<std::uint64_t>(rowSamples) * static_cast<std::uint64_t>(height - 1);
    // The last row needs no padding: 10 rows of 100 two-byte samples at a distance of 104 need
    // (936 + 100) * 2 = 2072 bytes, not 2080.
    return (lastRow + packedRowSamples()) * sampleBytes() <= capacity;
}

CodecEntries linkedCodecs() {
    using namespace internal;
    // Only function addresses are taken here; decodeJpegLs, for one, opens its library when it is
    // called.
    CodecEntries e;
    e.getSizeInfoFromMem = &jpegSizeInfo8;
    e.getSizeInfo12FromMem = &jpegSizeInfo12;
    e.lMemGetSizeEx = &losslessSizeInfo8;
    // The 12 in the entry's name is no limit: this one accepts 9 to 16 bits.
    e.lMemGetSizeEx12 = &losslessSizeInfo16;
    e.jMem2Raw = &decodeJpeg8;
    e.jMem12Raw = &decodeJpeg12;
    e.lMem2Raw = &decodeLossless8;
    e.lMem12Raw = &decodeLossless16;
    e.j2k2Raw2 = &decodeJpeg2000;
    e.decodeLS = &decodeJpegLs;
    e.rle2Raw = &decodeRle;
    e.raw2Jpg = &encodeJpegFile;
    e.getSizeInfo2000 = &jpeg2000SizeInfo;
    e.getSizeInfoLS = &jpegLsSizeInfo;
    return e;
}

namespace internal {

bool wantsPackedRows(const RawTarget& target) {
    return target.rowSamples == target.packedRowSamples() && !(target.bgr && target.samplesPerPixel == 3);
}

namespace {

template <typename T> void storeRowsOf(const T* packed, RawTarget& target) {
    const std::size_t row = target.packedRowSamples();
    const bool swap = target.bgr && target.samplesPerPixel == 3;
    auto* out = static_cast<T*>(target.data);
    for (int y = 0; y < target.height; ++y) {
        const T* src = packed + static_cast<std::size_t>(y) * row;
        T* dst = out + static_cast<std::size_t>(y) * target.rowSamples;
        if (!swap) {
            std::memcpy(dst, src, row * sizeof(T));
            continue;
        }
        // Source and target must be separate buffers, since dst[x] is written before src[x] is
        // read. Padding after the row stays untouched.
        for (std::size_t x = 0; x < row; x += 3) {
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
        }
    }
}

} // namespace

void storePackedRows(const std::uint8_t* packed, RawTarget& target) {
    if (target.sampleBytes() == 2) {
        storeRowsOf(reinterpret_cast<const std::uint16_t*>(packed), target);
    } else {
        storeRowsOf(packed, target);
    }
}

} // namespace internal

} // namespace platform::codec
