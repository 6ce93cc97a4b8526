/*
 * Walks the segments of a JPEG stream up to its first frame header and compares what that says
 * with the promised image. No compressed data is decoded, so a wrong stream is refused before a
 * library sees it. The fields count only after read() returned true, as it may fail after setting
 * some.
 */
#include "platform/codec/JpegFrameHeader.h"

namespace platform::codec {

namespace {

// C4, C8 and CC lie in the same range but mark Huffman tables, a reserved code and arithmetic
// coding conditions.
bool isFrameMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

} // namespace

bool JpegFrameHeader::read(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    std::size_t pos = 2;
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF) {
            return false;
        }
        const int m = data[pos + 1];
        if (m == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) { // end of image or a scan before any frame header
            return false;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { // markers without a length
            pos += 2;
            continue;
        }
        // Big-endian, and it counts its own two bytes but not the marker: 00 10 means 16, so the
        // next marker is 18 bytes on.
        const std::size_t segment = static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
        if (segment < 2 || pos + 2 + segment > length) {
            return false;
        }
        if (isFrameMarker(m)) {
            const std::uint8_t* s = data + pos + 4;
            if (segment < 8) {
                return false;
            }
            marker = m;
            precision = s[0];
            height = s[1] << 8 | s[2];
            width = s[3] << 8 | s[4];
            components = s[5];
            // Two length bytes, six fixed bytes and three per component: 17 for three components.
            if (segment < 8 + 3 * static_cast<std::size_t>(components)) {
                return false;
            }
            subsampled = false;
            for (int c = 1; c < components; ++c) {
                // Compares each component's sampling byte with the first one's: 22, 11, 11 in hex
                // is subsampled, three equal bytes are not.
                subsampled = subsampled || s[6 + 3 * c + 1] != s[6 + 1];
            }
            return true;
        }
        pos += 2 + segment;
    }
    return false;
}

int JpegFrameHeader::check(const std::uint8_t* data, std::size_t length, const RawTarget& target,
                           bool wantLossless, int minBits, int maxBits) {
    if (!read(data, length)) {
        return kCodecBadStream;
    }
    if (hierarchical() || lossless() != wantLossless) {
        return kCodecUnsupported;
    }
    // The last test guards the sample size apart from the caller's range: 12-bit data is refused
    // when bitsAllocated is 8.
    if (width != target.width || height != target.height || components != target.samplesPerPixel ||
        precision < minBits || precision > maxBits || precision > (target.bitsAllocated > 8 ? 16 : 8)) {
        return kCodecMismatch;
    }
    return target.fits() ? kCodecOk : kCodecNoRoom;
}

} // namespace platform::codec
