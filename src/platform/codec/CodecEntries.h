#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::codec {

/// What a compressed stream says about itself.
struct FrameInfo {
    int width = 0;
    int height = 0;
    int bits = 0;       ///< sample precision
    int components = 0; ///< samples per pixel
};

/// Where and how a decoder writes one frame. The geometry is what the DICOM header promised: a
/// decoder compares its stream's own header with it, and with the capacity, before it writes.
struct RawTarget {
    void* data = nullptr;
    std::size_t capacity = 0; ///< bytes that may be written at data
    int width = 0;
    int height = 0;
    int bitsStored = 0;
    int bitsAllocated = 0; ///< samples are bytes up to 8, else 16-bit words
    int samplesPerPixel = 1;
    std::size_t rowSamples = 0; ///< distance between rows in samples (packed or padded)
    bool bgr = false;           ///< colour samples in blue, green, red order
    bool isSigned = false;
    bool colourConverted = false; ///< set by the decoder when it turned YCbCr into RGB itself
    /// The data set names the samples RGB: a lossy JPEG stream that does not say it holds YCbCr
    /// (no JFIF marker, no Adobe marker asking for the transform, no subsampled components 1, 2
    /// and 3) is read without a colour transform.
    bool labelledRgb = false;

    std::size_t sampleBytes() const { return bitsAllocated > 8 ? 2 : 1; }
    std::size_t packedRowSamples() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(samplesPerPixel);
    }
    /// True when the rows of the promised geometry fit the capacity.
    bool fits() const;
};

/// Results of the entries: 0 for success, else one of these or a library's own code.
enum CodecResult : int {
    kCodecOk = 0,
    kCodecBadStream = -1,    ///< the stream's header is missing or unreadable
    kCodecMismatch = -2,     ///< the stream describes another image than the header
    kCodecNoRoom = -3,       ///< the output cannot hold the frame
    kCodecUnsupported = -4,  ///< a kind of stream the decoder refuses (hierarchical, subsampled)
    kCodecDecodeFailed = -5, ///< the library failed while decoding the data
    kCodecWriteFailed = -6,  ///< the output file could not be written
};

using SizeEntry = int (*)(const std::uint8_t* data, std::size_t length, FrameInfo& info);
using DecodeEntry = int (*)(const std::uint8_t* data, std::size_t length, RawTarget& target);
/// Writes a JPEG file of packed rows (RGB order for three samples).
using EncodeEntry = int (*)(const char* path, const std::uint8_t* pixels, int width, int height, int quality,
                            int a, int b, int c, int samplesPerPixel);

/// The codec entries, one per name the decoder front end binds. A table with an entry left
/// empty behaves as a program whose codec could not be loaded.
struct CodecEntries {
    SizeEntry getSizeInfoFromMem = nullptr;   ///< "GetSizeInfoFromMem": 8-bit JPEG
    SizeEntry getSizeInfo12FromMem = nullptr; ///< "GetSizeInfo12FromMem": 12-bit JPEG
    SizeEntry lMemGetSizeEx = nullptr;        ///< "LMemGetSizeEx": lossless JPEG up to 8 bits
    SizeEntry lMemGetSizeEx12 = nullptr;      ///< "LMemGetSizeEx12": lossless JPEG above 8 bits
    DecodeEntry jMem2Raw = nullptr;           ///< "JMem2Raw": 8-bit JPEG
    DecodeEntry jMem12Raw = nullptr;          ///< "JMem12Raw": 12-bit JPEG
    DecodeEntry lMem2Raw = nullptr;           ///< "LMem2Raw": lossless JPEG up to 8 bits
    DecodeEntry lMem12Raw = nullptr;          ///< "LMem12Raw": lossless JPEG above 8 bits
    DecodeEntry j2k2Raw2 = nullptr;           ///< "J2K2Raw2": JPEG 2000
    DecodeEntry decodeLS = nullptr;           ///< "DecodeLS": JPEG-LS
    DecodeEntry rle2Raw = nullptr;            ///< "RLE2Raw": DICOM RLE
    EncodeEntry raw2Jpg = nullptr;            ///< "Raw2Jpg": JPEG file writer
    SizeEntry getSizeInfo2000 = nullptr;      ///< "GetSizeInfo2000": JPEG 2000
    SizeEntry getSizeInfoLS = nullptr;        ///< "GetSizeInfoLS": JPEG-LS
};

/// The entries of the linked codec libraries, all present.
CodecEntries linkedCodecs();

} // namespace platform::codec
