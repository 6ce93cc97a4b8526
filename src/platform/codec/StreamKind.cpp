/*
 * Recognises JPEG-LS and JPEG 2000 data by its bytes and reads the frame size straight from the
 * header fields, without a codec library. Both JPEG-LS questions go through one marker walk that
 * stops at the first frame header. For JPEG 2000, the kind depends on the opening bytes alone,
 * while the size query searches for the codestream start and so serves raw and wrapped data alike.
 * Every call parses afresh and shares no state. The size queries may fill the FrameInfo before
 * they reject it, so its values count only with kCodecOk.
 */
#include "platform/codec/StreamKind.h"

#include <cstring>

namespace platform::codec {

namespace {

unsigned be16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(be16(p)) << 16 | be16(p + 2);
}

constexpr std::uint8_t kJp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

/// The segment of the first frame header of a JPEG stream (after its marker), or null.
const std::uint8_t* frameSegment(const std::uint8_t* data, std::size_t length, int& marker) {
    if (data == nullptr || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return nullptr;
    std::size_t pos = 2;
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF)
            return nullptr;
        const int m = data[pos + 1];
        // Fill bytes may precede a marker. Moving on by one lets the second 0xFF open the marker.
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        // The image's end or its scan data comes first, so there is no frame header to find.
        if (m == 0xD9 || m == 0xDA)
            return nullptr;
        // These markers stand alone, with no length field to skip by.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            pos += 2;
            continue;
        }
        const std::size_t segment = be16(data + pos + 2);
        // The length counts its own two bytes but not the marker. A segment of length 16 at
        // position 2 therefore ends at 2 + 2 + 16 = 20.
        if (segment < 2 || pos + 2 + segment > length)
            return nullptr;
        // C4, C8 and CC lie in the same range but do not start a frame.
        if ((m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xF7) {
            marker = m;
            // Two length bytes and six fixed ones make 8, so a caller may read s[0] to s[5].
            return segment >= 8 ? data + pos + 4 : nullptr;
        }
        pos += 2 + segment;
    }
    return nullptr;
}

/// The codestream inside the data: the data itself, or the first SOC SIZ after a JP2 header.
const std::uint8_t* codestream(const std::uint8_t* data, std::size_t length, std::size_t& rest) {
    static const std::uint8_t soc[] = {0xFF, 0x4F, 0xFF, 0x51};
    const void* found = length >= 4 ? memmem(data, length, soc, sizeof soc) : nullptr;
    if (found == nullptr)
        return nullptr;
    const auto* start = static_cast<const std::uint8_t*>(found);
    rest = length - static_cast<std::size_t>(start - data);
    return start;
}

} // namespace

int streamCodecKind(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length < 4)
        return 0;
    if (data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51)
        return 5;
    if (length >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
        return 5;
    int marker = 0;
    return frameSegment(data, length, marker) != nullptr && marker == 0xF7 ? 6 : 0;
}

int jpegLsSizeInfo(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    int marker = 0;
    const std::uint8_t* s = frameSegment(data, length, marker);
    if (s == nullptr || marker != 0xF7)
        return kCodecBadStream;
    info.bits = s[0];
    info.height = static_cast<int>(be16(s + 1));
    info.width = static_cast<int>(be16(s + 3));
    info.components = s[5];
    return info.width > 0 && info.height > 0 && info.components > 0 ? kCodecOk : kCodecBadStream;
}

int jpeg2000SizeInfo(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    std::size_t rest = 0;
    const std::uint8_t* c = data != nullptr ? codestream(data, length, rest) : nullptr;
    // SOC, SIZ marker, Lsiz, Rsiz, four sizes and offsets, four tile values, Csiz, Ssiz...
    if (c == nullptr || rest < 4 + 2 + 2 + 32 + 2 + 3)
        return kCodecBadStream;
    // Points at Lsiz, so the grid size starts at offset 4, its origin at 12, Csiz at 36 and the
    // first Ssiz at 38.
    const std::uint8_t* siz = c + 4;
    // The image is the grid's extent less its offset: 522 - 10 gives a width of 512.
    const std::uint32_t width = be32(siz + 4) - be32(siz + 12);
    const std::uint32_t height = be32(siz + 8) - be32(siz + 16);
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    info.components = static_cast<int>(be16(siz + 36));
    // The low seven bits hold the depth less one and the top bit the sign: 0x8B means 12 bits,
    // signed. Only the first component is read.
    info.bits = (siz[38] & 0x7F) + 1;
    return width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF && info.components > 0
               ? kCodecOk
               : kCodecBadStream;
}

} // namespace platform::codec
