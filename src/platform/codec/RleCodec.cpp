// DICOM RLE (PackBits segments, one per byte plane, most significant byte first).
#include <cstring>
#include <vector>

#include "platform/codec/internal/CodecEntryPoints.h"

namespace platform::codec::internal {

namespace {

// A four-byte segment count and 15 four-byte offsets: 4 + 15 * 4 = 64.
constexpr std::size_t kHeaderBytes = 64;
constexpr int kMaxSegments = 15;

// Each byte is widened before its shift, so the top one cannot reach an int's sign bit. Bytes 40
// 00 00 00 (hex) give 64.
std::uint32_t readLittle32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

/// Unpacks one segment into a plane of exactly planeBytes; false when the segment ends first.
/// Runs are cut at the segment's end and at the plane's end, so neither is passed.
bool unpackSegment(const std::uint8_t* in, std::size_t inLength, std::uint8_t* plane,
                   std::size_t planeBytes) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (o < planeBytes && i < inLength) {
        // The control byte is signed: 0..127 copies the next n + 1 bytes, -1..-127 repeats the
        // next byte 1 - n times, and -128 does nothing. So 0x02 copies three bytes and 0xFE (-2)
        // repeats one byte three times.
        const auto n = static_cast<std::int8_t>(in[i++]);
        if (n >= 0) {
            std::size_t count = static_cast<std::size_t>(n) + 1;
            // A run that would pass either end fails the whole segment; it is not shortened.
            // Comparing with what is left avoids a sum that could overflow.
            if (count > inLength - i || count > planeBytes - o) {
                return false;
            }
            std::memcpy(plane + o, in + i, count);
            i += count;
            o += count;
        } else if (n != -128) {
            const std::size_t count = static_cast<std::size_t>(1 - n);
            if (i >= inLength || count > planeBytes - o) {
                return false;
            }
            std::memset(plane + o, in[i++], count);
            o += count;
        }
    }
    // Input left over once the plane is full, such as a padding byte, is ignored.
    return o == planeBytes;
}

/// Places one byte plane into the target: sample s, byte b (0 = most significant).
void scatterPlane(const std::uint8_t* plane, RawTarget& target, int sample, int byteIndex) {
    const std::size_t sampleBytes = target.sampleBytes();
    const std::size_t spp = static_cast<std::size_t>(target.samplesPerPixel);
    const int place = target.bgr && spp == 3 ? 2 - sample : sample;
    // Little-endian words: the most significant byte is the second in memory.
    const std::size_t byteOffset =
        static_cast<std::size_t>(place) * sampleBytes + (sampleBytes - 1 - byteIndex);
    // Bytes of one plane lie a whole pixel apart. With three 16-bit samples and no colour swap,
    // sample 0's most significant bytes go to offsets 1, 7, 13 and so on.
    const std::size_t pixelStep = spp * sampleBytes;
    auto* out = static_cast<std::uint8_t*>(target.data);
    const auto width = static_cast<std::size_t>(target.width);
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t* src = plane + static_cast<std::size_t>(y) * width;
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * target.rowSamples * sampleBytes + byteOffset;
        // One-byte grey has no gaps within a row. It comes here only when the target's rows are
        // padded, as decodeRle unpacks unpadded ones in place.
        if (pixelStep == 1) {
            std::memcpy(dst, src, width);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            dst[x * pixelStep] = src[x];
        }
    }
}

/// Reads and checks the header: as many segments as byte planes, offsets rising inside the data.
int readSegments(const std::uint8_t* data, std::size_t length, const RawTarget& target,
                 std::vector<std::size_t>& bounds) {
    if (data == nullptr || length < kHeaderBytes) {
        return kCodecBadStream;
    }
    const std::uint32_t count = readLittle32(data);
    const auto expected =
        static_cast<std::uint32_t>(target.samplesPerPixel * static_cast<int>(target.sampleBytes()));
    // Three 16-bit samples need six segments. The upper limit keeps the offsets read below inside
    // the header: the fifteenth ends at byte 64.
    if (count == 0 || count > kMaxSegments || count != expected) {
        return kCodecMismatch;
    }
    bounds.clear();
    for (std::uint32_t s = 0; s < count; ++s) {
        const std::uint32_t offset = readLittle32(data + 4 + 4 * s);
        // Equal neighbouring offsets pass and give an empty segment, which unpackSegment refuses
        // for any plane that is not empty.
        if (offset < kHeaderBytes || offset >= length || (!bounds.empty() && offset < bounds.back())) {
            return kCodecBadStream;
        }
        bounds.push_back(offset);
    }
    // The closing bound lets segment s span bounds[s] to bounds[s + 1], the last one running to
    // the end of the data.
    bounds.push_back(length);
    return kCodecOk;
}

} // namespace

int decodeRle(const std::uint8_t* data, std::size_t length, RawTarget& target) {
    if (!target.fits()) {
        return kCodecNoRoom;
    }
    std::vector<std::size_t> bounds;
    if (const int refused = readSegments(data, length, target, bounds); refused != kCodecOk) {
        return refused;
    }
    const std::size_t planeBytes =
        static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
    // A single byte plane without row padding already has the target's layout, so it is unpacked
    // in place and a failing segment can leave the target partly written. Other layouts go through
    // the scratch plane.
    const bool direct = target.sampleBytes() == 1 && target.samplesPerPixel == 1 &&
                        target.rowSamples == static_cast<std::size_t>(target.width);
    std::vector<std::uint8_t> plane(direct ? 0 : planeBytes);
    const int bytes = static_cast<int>(target.sampleBytes());
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
        std::uint8_t* into = direct ? static_cast<std::uint8_t*>(target.data) : plane.data();
        if (!unpackSegment(data + bounds[s], bounds[s + 1] - bounds[s], into, planeBytes)) {
            return kCodecDecodeFailed;
        }
        if (!direct) {
            // Segments run sample by sample, and byte by byte within each: with two-byte samples,
            // segment 3 is sample 1, byte 1, the less significant one.
            scatterPlane(plane.data(), target, static_cast<int>(s) / bytes, static_cast<int>(s) % bytes);
        }
    }
    return kCodecOk;
}

} // namespace platform::codec::internal
