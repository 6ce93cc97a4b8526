// JPEG-LS through CharLS: the frame is checked against the header, then decoded into a buffer
// of known size.
#include <memory>
#include <vector>

#include "platform/codec/internal/CodecEntryPoints.h"
#include "platform/codec/internal/CodecLibraries.h"

namespace platform::codec::internal {

namespace {

// unique_ptr calls its deleter only for a pointer that is not null, so the library's destroy
// function is reached only after a decoder was created.
struct DecoderDeleter {
    void operator()(charls_jpegls_decoder* decoder) const { libcharls().decoder_destroy(decoder); }
};

/// Puts planes (one per component, as a stream without interleaving decodes) into pixel order.
template <typename T> void interleavePlanes(const T* planes, T* out, std::size_t pixels, int components) {
    // With 2 pixels and 3 components the planes lie as R0 R1 G0 G1 B0 B1; green of pixel 1 moves
    // from index 1 * 2 + 1 = 3 to 1 * 3 + 1 = 4. The buffers must not overlap.
    for (std::size_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < components; ++c) {
            out[p * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] =
                planes[static_cast<std::size_t>(c) * pixels + p];
        }
    }
}

int checkFrame(charls_jpegls_decoder* decoder, const RawTarget& target, charls_interleave_mode& mode) {
    charls_frame_info frame{};
    // The header has to be read first: frame info and interleave mode come from it.
    if (libcharls().decoder_read_header(decoder) != charls::jpegls_errc::success ||
        libcharls().decoder_get_frame_info(decoder, &frame) != charls::jpegls_errc::success ||
        libcharls().decoder_get_interleave_mode(decoder, &mode) != charls::jpegls_errc::success) {
        return kCodecBadStream;
    }
    // The last test ties precision to the sample size: a 12-bit stream needs two-byte samples, an
    // 8-bit one single bytes.
    if (static_cast<int>(frame.width) != target.width || static_cast<int>(frame.height) != target.height ||
        frame.component_count != target.samplesPerPixel || frame.bits_per_sample < 2 ||
        frame.bits_per_sample > 16 || (frame.bits_per_sample > 8) != (target.sampleBytes() == 2)) {
        return kCodecMismatch;
    }
    return target.fits() ? kCodecOk : kCodecNoRoom;
}

} // namespace

int decodeJpegLs(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    // Asked before the first use of libcharls(), so a library that did not open ends as a failed
    // decode.
    if (charlsLibrary() == nullptr) {
        return kCodecDecodeFailed;
    }
    std::unique_ptr<charls_jpegls_decoder, DecoderDeleter> decoder(libcharls().decoder_create());
    if (!decoder || data == nullptr ||
        libcharls().decoder_set_source_buffer(decoder.get(), data, length) != charls::jpegls_errc::success) {
        return kCodecBadStream;
    }
    charls_interleave_mode mode{};
    if (const int refused = checkFrame(decoder.get(), target, mode); refused != kCodecOk) {
        return refused;
    }
    // Computed only after checkFrame accepted the target: the dimensions are positive, and the
    // packed size cannot exceed the capacity that fits() compared.
    const std::size_t packedBytes =
        target.packedRowSamples() * static_cast<std::size_t>(target.height) * target.sampleBytes();
    const bool planes = mode == charls::interleave_mode::none && target.samplesPerPixel > 1;
    std::vector<std::uint8_t> staging;
    auto* out = static_cast<std::uint8_t*>(target.data);
    // Only one-component or pixel-interleaved data in the target's own layout is decoded straight
    // into the target; the rest goes through staging.
    if (planes || !wantsPackedRows(target)) {
        staging.resize(packedBytes);
        out = staging.data();
    }
    // A stride of 0 lets CharLS work out the row distance itself, which gives the packed rows that
    // packedBytes counts.
    const charls_jpegls_errc status =
        libcharls().decoder_decode_to_buffer(decoder.get(), out, packedBytes, 0);
    if (status != charls::jpegls_errc::success) {
        return static_cast<int>(status);
    }
    if (planes) {
        std::vector<std::uint8_t> pixels(packedBytes);
        const std::size_t count =
            static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
        if (target.sampleBytes() == 2) {
            interleavePlanes(reinterpret_cast<const std::uint16_t*>(staging.data()),
                             reinterpret_cast<std::uint16_t*>(pixels.data()), count, target.samplesPerPixel);
        } else {
            interleavePlanes(staging.data(), pixels.data(), count, target.samplesPerPixel);
        }
        // From here staging holds pixel order whichever mode the stream had, so one store step
        // serves both.
        staging.swap(pixels);
    }
    // packedBytes is above zero once the target fits, so an empty staging buffer means the decoder
    // already wrote into the target.
    if (!staging.empty()) {
        storePackedRows(staging.data(), target);
    }
    return kCodecOk;
}

} // namespace platform::codec::internal
