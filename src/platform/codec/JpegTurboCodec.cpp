// 8-bit JPEG through libjpeg-turbo: the decoder of baseline and extended 8-bit frames, the size
// query and the JPEG file writer.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/JpegFrameHeader.h"
#include "platform/codec/internal/CodecEntryPoints.h"
#include "platform/codec/internal/CodecLibraries.h"
#include "platform/os/SafeFile.h"

namespace platform::codec::internal {

namespace {

struct JumpingErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1);
}
void keepQuiet(j_common_ptr, int) {}

void installErrors(jpeg_decompress_struct& info, JumpingErrors& errors) {
    info.err = libjpeg().std_error(&errors.manager);
    errors.manager.error_exit = &jumpOnError;
    errors.manager.emit_message = &keepQuiet;
}

/// Whether a three-component stream says that it holds YCbCr: a JFIF marker, an Adobe marker
/// asking for the transform, or components 1, 2 and 3 (the JFIF numbering) with the colour
/// components subsampled, which only YCbCr streams are.
bool saysYcbcr(const jpeg_decompress_struct& info) {
    if (info.saw_JFIF_marker) {
        return true;
    }
    if (info.saw_Adobe_marker) {
        return info.Adobe_transform != 0;
    }
    const jpeg_component_info* c = info.comp_info;
    const bool jfifNumbers = c[0].component_id == 1 && c[1].component_id == 2 && c[2].component_id == 3;
    const bool subsampled =
        c[1].h_samp_factor != c[0].h_samp_factor || c[1].v_samp_factor != c[0].v_samp_factor ||
        c[2].h_samp_factor != c[0].h_samp_factor || c[2].v_samp_factor != c[0].v_samp_factor;
    return jfifNumbers && subsampled;
}

/// The decoding steps between the setjmp and the clean-up, kept free of C++ objects with
/// destructors because a library error jumps out of them.
int readRows(jpeg_decompress_struct& info, const std::uint8_t* data, std::size_t length, RawTarget& target) {
    libjpeg().mem_src(&info, data, static_cast<unsigned long>(length));
    if (libjpeg().read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return kCodecBadStream;
    }
    if (static_cast<int>(info.image_width) != target.width ||
        static_cast<int>(info.image_height) != target.height ||
        info.num_components != target.samplesPerPixel) {
        return kCodecMismatch;
    }
    if (target.samplesPerPixel == 3) {
        // Without a word from the stream the library guesses YCbCr; the data set's label decides.
        if (target.labelledRgb && !saysYcbcr(info)) {
            info.jpeg_color_space = JCS_RGB;
        }
        info.out_color_space = target.bgr ? JCS_EXT_BGR : JCS_RGB;
    } else {
        info.out_color_space = JCS_GRAYSCALE;
    }
    libjpeg().start_decompress(&info);
    if (static_cast<int>(info.output_width) != target.width ||
        static_cast<int>(info.output_height) != target.height ||
        info.output_components != target.samplesPerPixel) {
        return kCodecMismatch;
    }
    auto* out = static_cast<JSAMPLE*>(target.data);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out + static_cast<std::size_t>(info.output_scanline) * target.rowSamples;
        libjpeg().read_scanlines(&info, &row, 1);
    }
    libjpeg().finish_decompress(&info);
    return kCodecOk;
}

int jpegTurboCodecSizeInfo(const std::uint8_t* data, std::size_t length, FrameInfo& out, int minBits,
                           int maxBits) {
    JpegFrameHeader header;
    if (!header.read(data, length)) {
        return kCodecBadStream;
    }
    if (header.hierarchical() || header.lossless()) {
        return kCodecUnsupported;
    }
    if (header.precision < minBits || header.precision > maxBits) {
        return kCodecMismatch;
    }
    out = {header.width, header.height, header.precision, header.components};
    return kCodecOk;
}

} // namespace

int jpegSizeInfo8(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    return jpegTurboCodecSizeInfo(data, length, info, 8, 8);
}

int jpegSizeInfo12(const std::uint8_t* data, std::size_t length, FrameInfo& info) {
    return jpegTurboCodecSizeInfo(data, length, info, 9, 12);
}

int decodeJpeg8(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    JpegFrameHeader header;
    if (const int refused = header.check(data, length, target, false, 8, 8); refused != kCodecOk) {
        return refused;
    }
    if (target.sampleBytes() != 1 || (target.samplesPerPixel != 1 && target.samplesPerPixel != 3)) {
        return kCodecMismatch;
    }
    if (jpegLibrary() == nullptr) {
        return kCodecDecodeFailed;
    }
    jpeg_decompress_struct info{};
    JumpingErrors errors;
    installErrors(info, errors);
    libjpeg().CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    int result = kCodecDecodeFailed;
    if (setjmp(errors.jump) == 0) {
        result = readRows(info, data, length, target);
    }
    libjpeg().destroy_decompress(&info);
    // The library always hands out RGB (or grey): YCbCr streams are converted on the way.
    target.colourConverted = true;
    return result;
}

namespace {

int writeFile(jpeg_compress_struct& info, std::FILE* file, const std::uint8_t* pixels, int width, int height,
              int quality, int samplesPerPixel) {
    libjpeg().stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = samplesPerPixel;
    info.in_color_space = samplesPerPixel == 3 ? JCS_RGB : JCS_GRAYSCALE;
    libjpeg().set_defaults(&info);
    libjpeg().set_quality(&info, quality, TRUE);
    libjpeg().start_compress(&info, TRUE);
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(samplesPerPixel);
    while (info.next_scanline < info.image_height) {
        auto line = const_cast<JSAMPROW>(pixels + info.next_scanline * row);
        libjpeg().write_scanlines(&info, &line, 1);
    }
    libjpeg().finish_compress(&info);
    return kCodecOk;
}

/// writeFile under the library's error jump: a library error ends it as a failed write. The
/// jump lands in this frame, whose values are not changed after the setjmp, so none can be
/// clobbered by it.
int writeFileJumping(jpeg_compress_struct& info, JumpingErrors& errors, std::FILE* file,
                     const std::uint8_t* pixels, int width, int height, int quality, int samplesPerPixel) {
    if (setjmp(errors.jump) != 0) {
        return kCodecWriteFailed;
    }
    return writeFile(info, file, pixels, width, height, quality, samplesPerPixel);
}

} // namespace

// a, b and c are the writer's tuning values; the file writer takes quality alone.
int encodeJpegFile(const char* path, const std::uint8_t* pixels, int width, int height, int quality, int, int,
                   int, int samplesPerPixel) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
        (samplesPerPixel != 1 && samplesPerPixel != 3)) {
        return kCodecMismatch;
    }
    if (jpegLibrary() == nullptr) {
        return kCodecWriteFailed;
    }
    // Compressed into memory, then saved by the safe writer: a patient's picture is private,
    // flushed, and there whole or not at all, any old file intact after a failure.
    char* compressed = nullptr;
    std::size_t compressedSize = 0;
    std::FILE* file = open_memstream(&compressed, &compressedSize);
    if (file == nullptr) {
        return kCodecWriteFailed;
    }
    jpeg_compress_struct info{};
    JumpingErrors errors;
    info.err = libjpeg().std_error(&errors.manager);
    errors.manager.error_exit = &jumpOnError;
    errors.manager.emit_message = &keepQuiet;
    libjpeg().CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    int result = writeFileJumping(info, errors, file, pixels, width, height, quality, samplesPerPixel);
    libjpeg().destroy_compress(&info);
    if (std::fclose(file) != 0 && result == kCodecOk) {
        result = kCodecWriteFailed;
    }
    const std::unique_ptr<char, decltype(&std::free)> held(compressed, &std::free);
    if (result == kCodecOk) {
        try {
            saveFile(path, std::string_view(compressed, compressedSize));
        } catch (const FileError&) {
            result = kCodecWriteFailed;
        }
    }
    return result;
}

} // namespace platform::codec::internal
