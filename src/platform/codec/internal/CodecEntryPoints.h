/*
 * Declares the size queries, decoders and file writer that the codec sources implement, along with
 * two helpers for packed rows. Compressed bytes go in with their length, a FrameInfo or a
 * RawTarget takes the output, and an int code reports the result.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/CodecEntries.h"

namespace platform::codec::internal {

// The two queries differ in the precision they accept, 8 bits here and 9 to 12 in the next;
// another precision gives kCodecMismatch.
int jpegSizeInfo8(const std::uint8_t* data, std::size_t length, FrameInfo& info);
int jpegSizeInfo12(const std::uint8_t* data, std::size_t length, FrameInfo& info);
int losslessSizeInfo8(const std::uint8_t* data, std::size_t length, FrameInfo& info);
int losslessSizeInfo16(const std::uint8_t* data, std::size_t length, FrameInfo& info);
int decodeJpeg8(const std::uint8_t* data, std::size_t length, RawTarget& target);
int decodeJpeg12(const std::uint8_t* data, std::size_t length, RawTarget& target);
int decodeLossless8(const std::uint8_t* data, std::size_t length, RawTarget& target);
int decodeLossless16(const std::uint8_t* data, std::size_t length, RawTarget& target);
int decodeJpeg2000(const std::uint8_t* data, std::size_t length, RawTarget& target);
int decodeJpegLs(const std::uint8_t* data, std::size_t length, RawTarget& target);
int decodeRle(const std::uint8_t* data, std::size_t length, RawTarget& target);
// Pixels are 8-bit rows without padding, grey or RGB by samplesPerPixel (1 or 3).
int encodeJpegFile(const char* path, const std::uint8_t* pixels, int width, int height, int quality, int a,
                   int b, int c, int samplesPerPixel);

/// Copies packed interleaved rows (RGB order) into the target's stride and colour order.
void storePackedRows(const std::uint8_t* packed, RawTarget& target);
/// True when the decoder may write packed rows straight into the target.
bool wantsPackedRows(const RawTarget& target);

} // namespace platform::codec::internal
