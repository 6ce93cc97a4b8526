#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/CodecEntries.h"

namespace platform::codec {

/// The frame header (SOFn) of a JPEG stream, read without decoding anything.
struct JpegFrameHeader {
    int marker = 0;     ///< 0xC0 to 0xCF: the coding process
    int precision = 0;  ///< P
    int height = 0;     ///< Y (0: the height comes later in a DNL marker)
    int width = 0;      ///< X
    int components = 0; ///< Nf
    bool subsampled = false;

    bool lossless() const { return marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF; }
    bool hierarchical() const { return marker == 0xC5 || marker == 0xC6 || marker == 0xC7 || marker >= 0xCD; }
    bool arithmetic() const { return marker >= 0xC9; }

    /// Reads the first frame header after SOI; false when the stream has none within its length.
    bool read(const std::uint8_t* data, std::size_t length);
    /// Reads the header and compares it with the target before a decoder writes: kCodecOk, or
    /// the reason to refuse (no header, hierarchical or another process than expected, another
    /// size, component count or a precision outside minBits..maxBits, an output too small).
    int check(const std::uint8_t* data, std::size_t length, const RawTarget& target, bool wantLossless,
              int minBits, int maxBits);
};

} // namespace platform::codec
