#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/CodecEntries.h"

namespace platform::codec {

/// What a compressed frame is by its own first bytes, in the decoder types of the front end:
/// 6 for a JPEG-LS stream (SOI, then a SOF55 frame header), 5 for a JPEG 2000 codestream (SOC
/// then SIZ) or a JP2 file (its signature box), 0 for anything else.
int streamCodecKind(const std::uint8_t* data, std::size_t length);

/// The size entries of the two kinds, read from their headers without decoding.
int jpegLsSizeInfo(const std::uint8_t* data, std::size_t length, FrameInfo& info);
int jpeg2000SizeInfo(const std::uint8_t* data, std::size_t length, FrameInfo& info);

} // namespace platform::codec
