#pragma once

#include <cstddef>
#include <cstdint>

class ImageInfo;
class LogWriter;

/// Decodes one compressed frame (codec kind: 1 8-bit JPEG, 2 12-bit JPEG, 5 JPEG 2000, 6 JPEG-LS)
/// into the image's pixel image. A stream that cannot be analysed raises message 940; one that
/// cannot be decoded raises 941 with throwOnDecodeFailure, else leaves the image without one.
void decodeJpegToImage(const std::uint8_t* data, std::size_t length, int codecKind, ImageInfo& image,
                       LogWriter* logger, bool throwOnDecodeFailure);

/// The codec kind of a frame the server's compression code 2 names: the stream decides (JPEG-LS
/// or JPEG 2000), fallback when it says neither.
int codecKindOfStream(const std::uint8_t* data, std::size_t length, int fallback);
