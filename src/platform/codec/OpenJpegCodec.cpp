// JPEG 2000 through OpenJPEG, read from memory. The library's int32 component planes are packed
// into the target by each component's signedness and precision.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/codec/internal/CodecEntryPoints.h"
#include "platform/codec/internal/CodecLibraries.h"

namespace platform::codec::internal {

namespace {

// The cursor shared by the three stream callbacks below. Each of them keeps position within
// 0..length, so length - position cannot wrap. The bytes are borrowed and must outlive the stream
// that reads them.
struct MemorySource {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t position = 0;
};

OPJ_SIZE_T readSource(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    const std::size_t left = source->length - source->position;
    // OpenJPEG takes -1, not 0, as the end of the stream.
    if (left == 0) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const std::size_t n = std::min<std::size_t>(count, left);
    std::memcpy(buffer, source->data + source->position, n);
    source->position += n;
    return n;
}

OPJ_OFF_T skipSource(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    // A negative count moves back. A step past the first byte is refused with the position
    // unchanged.
    if (count < 0) {
        const auto back = static_cast<std::size_t>(-count);
        if (back > source->position) {
            return -1;
        }
        source->position -= back;
        return count;
    }
    // A forward skip stops at the end and reports the distance really moved: with length 100 and
    // position 90, a skip of 20 returns 10.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->length - source->position);
    source->position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL seekSource(OPJ_OFF_T position, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    // Seeking to length itself is accepted; the next read then reports the end.
    if (position < 0 || static_cast<std::uint64_t>(position) > source->length) {
        return OPJ_FALSE;
    }
    source->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

// Library messages are dropped, so a failure shows only through the library's return values.
void quiet(const char*, void*) {}

// The three deleters go through the library table, so a pointer using them may only be made after
// openJpegLibrary() has returned non-null.
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { libopenjpeg().destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { libopenjpeg().stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { libopenjpeg().image_destroy(image); }
};

// Tests the length and type fields of the signature box. Data without them is handed to the raw
// codestream decoder.
bool isJp2File(const std::uint8_t* data, std::size_t length) {
    static const std::uint8_t signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
    return length >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0;
}

/// Compares the decoded image's bounds and components with the target.
int checkImage(const opj_image_t& image, const RawTarget& target) {
    // The bounds are unsigned, so their order is tested before the subtraction. An image from x0 =
    // 10 to x1 = 522 matches a target width of 512.
    if (image.numcomps != static_cast<OPJ_UINT32>(target.samplesPerPixel) || image.comps == nullptr ||
        image.x1 <= image.x0 || image.y1 <= image.y0 ||
        image.x1 - image.x0 != static_cast<OPJ_UINT32>(target.width) ||
        image.y1 - image.y0 != static_cast<OPJ_UINT32>(target.height)) {
        return kCodecMismatch;
    }
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // packPlanes reads each plane at the target's full width and height, which a subsampled
        // component's smaller plane would not fill.
        if (comp.dx != 1 || comp.dy != 1) {
            return kCodecUnsupported;
        }
        // The precision must fit the target's sample, which also bounds the shifts in packPlanes:
        // 12 bits are refused for a one-byte target.
        if (comp.w != static_cast<OPJ_UINT32>(target.width) ||
            comp.h != static_cast<OPJ_UINT32>(target.height) || comp.prec < 1 ||
            comp.prec > target.sampleBytes() * 8) {
            return kCodecMismatch;
        }
    }
    return kCodecOk;
}

// Interleaves the planes one component at a time. T must be as wide as target.sampleBytes(),
// because rowSamples counts samples, not bytes. Padding at the end of a row is left untouched.
template <typename T> void packPlanes(const opj_image_t& image, RawTarget& target) {
    auto* out = static_cast<T*>(target.data);
    const int spp = target.samplesPerPixel;
    for (int c = 0; c < spp; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // Values are clamped to the component's own range before narrowing, so an overshoot
        // saturates instead of wrapping. At precision 12 the range is -2048..2047 when signed and
        // 0..4095 when unsigned.
        const int lo = comp.sgnd ? -(1 << (comp.prec - 1)) : 0;
        const int hi = comp.sgnd ? (1 << (comp.prec - 1)) - 1 : static_cast<int>((1u << comp.prec) - 1);
        const int place = target.bgr && spp == 3 ? 2 - c : c;
        for (int y = 0; y < target.height; ++y) {
            const OPJ_INT32* src =
                comp.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
            T* dst = out + static_cast<std::size_t>(y) * target.rowSamples + static_cast<std::size_t>(place);
            for (int x = 0; x < target.width; ++x) {
                dst[static_cast<std::size_t>(x) * static_cast<std::size_t>(spp)] =
                    static_cast<T>(std::clamp<OPJ_INT32>(src[x], lo, hi));
            }
        }
    }
}

// Reads the multiple component transform flag of the default tile. The flag is copied out before
// the info is freed, and the codec must still be alive.
bool usedComponentTransform(opj_codec_t* codec) {
    opj_codestream_info_v2_t* info = libopenjpeg().get_cstr_info(codec);
    const bool mct = info != nullptr && info->m_default_tile_info.mct != 0;
    libopenjpeg().destroy_cstr_info(&info);
    return mct;
}

} // namespace

int decodeJpeg2000(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    // When both the stream and the target are unfit, the stream's fault is the one reported.
    if (data == nullptr || length < 2 || !target.fits()) {
        return data == nullptr || length < 2 ? kCodecBadStream : kCodecNoRoom;
    }
    if (openJpegLibrary() == nullptr) {
        return kCodecDecodeFailed;
    }
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        libopenjpeg().create_decompress(isJp2File(data, length) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    opj_dparameters_t parameters;
    libopenjpeg().set_default_decoder_parameters(&parameters);
    libopenjpeg().set_error_handler(codec.get(), &quiet, nullptr);
    libopenjpeg().set_warning_handler(codec.get(), &quiet, nullptr);
    libopenjpeg().set_info_handler(codec.get(), &quiet, nullptr);
    if (!libopenjpeg().setup_decoder(codec.get(), &parameters)) {
        return kCodecDecodeFailed;
    }
    // Declared before the stream, which keeps a pointer to it, so that it is destroyed after the
    // stream.
    MemorySource source{data, length};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        libopenjpeg().stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    libopenjpeg().stream_set_user_data(stream.get(), &source, nullptr);
    // The library works out how many bytes remain from this length, and checks the lengths in the
    // codestream against it.
    libopenjpeg().stream_set_user_data_length(stream.get(), length);
    libopenjpeg().stream_set_read_function(stream.get(), &readSource);
    libopenjpeg().stream_set_skip_function(stream.get(), &skipSource);
    libopenjpeg().stream_set_seek_function(stream.get(), &seekSource);
    opj_image_t* raw = nullptr;
    if (!libopenjpeg().read_header(stream.get(), codec.get(), &raw)) {
        // No unique_ptr owns the image yet, so it is freed by hand; raw may still be null, which
        // opj_image_destroy accepts.
        libopenjpeg().image_destroy(raw);
        return kCodecBadStream;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    // The header alone already gives the size: refuse a mismatch before decoding anything.
    if (const int refused = checkImage(*image, target); refused != kCodecOk) {
        return refused;
    }
    // Finishing must succeed too: an error after the pixels are decoded still rejects the frame,
    // before anything is written to the target.
    if (!libopenjpeg().decode(codec.get(), stream.get(), image.get()) ||
        !libopenjpeg().end_decompress(codec.get(), stream.get())) {
        return kCodecDecodeFailed;
    }
    // Decoding works on the same image object, so its sizes are checked again before packPlanes
    // relies on them.
    if (const int refused = checkImage(*image, target); refused != kCodecOk) {
        return refused;
    }
    // checkImage does not look at the planes, because after the header alone they are not
    // allocated yet.
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        if (image->comps[c].data == nullptr) {
            return kCodecDecodeFailed;
        }
    }
    // The library undoes the component transform while decoding, so such a stream comes out as
    // RGB. A single-sample frame never sets the flag.
    target.colourConverted = target.samplesPerPixel == 3 && usedComponentTransform(codec.get());
    if (target.sampleBytes() == 2) {
        if (target.isSigned) {
            packPlanes<std::int16_t>(*image, target);
        } else {
            packPlanes<std::uint16_t>(*image, target);
        }
    } else {
        packPlanes<std::uint8_t>(*image, target);
    }
    return kCodecOk;
}

} // namespace platform::codec::internal
