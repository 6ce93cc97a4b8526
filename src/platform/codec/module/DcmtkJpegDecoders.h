#pragma once

// DCMTK's IJG decoders (12-bit lossy, 8- and 16-bit lossless JPEG) live in a module that the
// program loads at the first frame that needs them: DCMTK's libraries are a third of what the
// program would otherwise map at start.

#include <cstddef>
#include <cstdint>

namespace platform::codec {

/// The module's entries, in a table so that one symbol reaches them all.
struct DcmtkJpegDecoders {
    /// Decodes one whole stream into packed rows of outBytes with the decoder of that sample
    /// size (8, 12 or 16 bits); the codec result (kCodecOk, or DCMTK's condition code).
    int (*decode)(int bits, const std::uint8_t* data, std::size_t length, std::uint8_t* out,
                  std::size_t outBytes, bool isSigned);
};

/// The module's exported entry that hands out its table.
constexpr const char* kDcmtkJpegEntry = "kyDcmtkJpegDecoders";
/// The module's file name, looked for beside the program first.
constexpr const char* kDcmtkJpegModuleName = "kydcmtkjpeg.so";

} // namespace platform::codec
