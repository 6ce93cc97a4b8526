/*
 * Makes DICOM test images from computed pixel patterns and reads pixels back by several routes,
 * each giving a flat vector of ints, so that a test can compare two vectors value by value.
 * Writing goes from raw pixel bytes and a text dump to a DICOM file, which is then copied to where
 * the test wants it. Reading runs an outside decoder and parses its output file, or walks the
 * buffer of a loaded ZubImage. Intermediate files go into the caller's temporary directory, and a
 * failed tool run shows up as false or an empty vector.
 */
#include "ImageTestSupport.h"

#include <fstream>
#include <iterator>

#include "core/system/BufferPtr.h"
#include "core/system/IBufferObject.h"
#include "image/ZubImage.h"
#include "image/ZubImageT.h"
#include "support/DicomFixtures.h"

namespace imagetest {

namespace {

std::string pixelBytes(const ImageSpec& spec) {
    std::string bytes;
    // The largest value that fits the stored bits: 12 bits give 4095.
    const int top = (1 << spec.bitsStored) - 1;
    for (int f = 0; f < spec.frames; ++f)
        for (int y = 0; y < spec.rows; ++y)
            for (int x = 0; x < spec.columns; ++x)
                for (int s = 0; s < spec.samples; ++s) {
                    // The factor top / 256 + 1 spreads the pattern over the stored range: 1 for 8
                    // bits, 16 for 12 bits. With 12 bits, x = 31 and y = 31 in the first frame
                    // give 620 * 16 = 9920, which wraps modulo 4096 to 1728. Pixel (0,0) is 0 in
                    // every frame.
                    const int value = ((x * 7 + y * 13) * (f + 1 + s) * (top / 256 + 1)) % (top + 1);
                    // Low byte first, as explicit little endian needs. With 8 bits allocated only
                    // this byte is written, so bitsStored must not exceed 8 then.
                    bytes += static_cast<char>(value & 0xFF);
                    if (spec.bitsAllocated == 16)
                        bytes += static_cast<char>(value >> 8);
                }
    return bytes;
}

} // namespace

// The intermediate names come from the SOP UID, so images made in one directory need different
// UIDs. When the conversion fails, path is not written.
bool makeImage(const kytest::TempDir& dir, const std::string& path, const ImageSpec& spec) {
    const std::string raw = dir.file(spec.sopUid + ".raw");
    kytest::writeFile(raw, pixelBytes(spec));
    std::string dump = "(0008,0016) UI [" + spec.sopClass + "]\n(0008,0018) UI [" + spec.sopUid +
                       "]\n(0008,0060) CS [" + spec.modality +
                       "]\n(0010,0020) LO [PID7]\n(0010,0010) PN [Test^Image]\n(0018,1030) LO [" +
                       spec.protocol + "]\n(0020,000d) UI [" + kStudyUid + "]\n(0020,000e) UI [" +
                       spec.seriesUid + "]\n(0020,0011) IS [1]\n(0020,0013) IS [" + spec.instance +
                       "]\n(0028,0002) US " + std::to_string(spec.samples) + "\n(0028,0004) CS [" +
                       (spec.samples == 3 ? "RGB" : "MONOCHROME2") + "]\n";
    // Planar configuration 0 means interleaved samples, matching pixelBytes, whose innermost loop
    // runs over the samples.
    if (spec.samples == 3)
        dump += "(0028,0006) US 0\n";
    if (spec.frames > 1)
        dump += "(0028,0008) IS [" + std::to_string(spec.frames) + "]\n";
    // The high bit is one below the stored bits, 11 for 12, and the 0 after it marks the pixels as
    // unsigned. The equals sign makes dump2dcm take the pixel data from the raw file.
    dump += "(0028,0010) US " + std::to_string(spec.rows) + "\n(0028,0011) US " +
            std::to_string(spec.columns) + "\n(0028,0100) US " + std::to_string(spec.bitsAllocated) +
            "\n(0028,0101) US " + std::to_string(spec.bitsStored) + "\n(0028,0102) US " +
            std::to_string(spec.bitsStored - 1) + "\n(0028,0103) US 0\n(7fe0,0010) " +
            (spec.bitsAllocated == 16 ? "OW" : "OB") + " =" + raw + "\n";
    const std::string name = spec.sopUid + ".dcm";
    if (!dicomfix::makeFromDump(dir, dump, name))
        return false;
    kytest::writeFile(path, kytest::readFile(dir.file(name)));
    return true;
}

// A file that cannot be opened leaves every header number at 0 and yields no samples, with
// samplesPerPixel set to 1.
std::vector<int> readPnm(const std::string& path, int& samplesPerPixel) {
    std::ifstream in(path, std::ios::binary);
    // The header's numbers, comment lines ("#...") skipped.
    const auto number = [&in]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int value = 0;
        in >> value;
        return value;
    };
    std::string magic;
    in >> magic;
    const int width = number();
    const int height = number();
    const int maximum = number();
    // Exactly one whitespace byte parts the header from the pixels. Skipping more would swallow
    // pixels whose value happens to be a space or a line feed.
    in.get();
    (void)width;
    (void)height;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    samplesPerPixel = magic == "P6" ? 3 : 1;
    std::vector<int> samples;
    // Above 255 a PNM sample takes two bytes, high byte first: 0x01 0x2C is 300. An odd last byte
    // is dropped.
    if (maximum > 255) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(bytes[i] << 8 | bytes[i + 1]);
    } else {
        samples.assign(bytes.begin(), bytes.end());
    }
    return samples;
}

std::vector<int> dcmtkSamples(const kytest::TempDir& dir, const std::string& path,
                              const std::string& decompressor, int frame, int frameSamples,
                              int bitsAllocated) {
    // dcmdump never overwrites a pixel file it wrote before: every call gets its own names.
    static int calls = 0;
    const std::string tag = std::to_string(++calls);
    std::string native = path;
    if (!decompressor.empty()) {
        native = dir.file("native" + tag + ".dcm");
        if (kytest::run({decompressor, "-q", path, native}).exitCode != 0)
            return {};
    }
    const std::string out = dir.file("raw" + tag);
    if (kytest::run({"mkdir", "-p", out}).exitCode != 0 ||
        kytest::run({"dcmdump", "-q", "+W", out, native}).exitCode != 0)
        return {};
    // dcmdump names its output after the input file, so native3.dcm ends up as native3.dcm.0.raw
    // in the output directory.
    const std::string name = native.substr(native.rfind('/') + 1);
    const std::string bytes = kytest::readFile(out + "/" + name + ".0.raw");
    const std::size_t width = bitsAllocated > 8 ? 2 : 1;
    // Frames count from 0 and lie back to back: frame 2 with 1024 samples of 16 bits starts at
    // byte 4096. frameSamples must therefore include all samples of a pixel.
    const std::size_t start =
        static_cast<std::size_t>(frame) * static_cast<std::size_t>(frameSamples) * width;
    std::vector<int> samples;
    // Data that ends early gives a shorter vector, and a frame past the end gives an empty one.
    for (std::size_t i = start;
         i + width <= bytes.size() && samples.size() < static_cast<std::size_t>(frameSamples); i += width) {
        // The cast keeps bytes above 127 from turning negative when they are widened.
        const auto low = static_cast<unsigned char>(bytes[i]);
        samples.push_back(width == 2 ? low | static_cast<unsigned char>(bytes[i + 1]) << 8 : low);
    }
    return samples;
}

std::vector<int> referenceDecode(const kytest::TempDir& dir, const std::string& path, bool jpeg2000) {
    // opj_decompress picks its output format by the file extension, hence the two names.
    const std::string out = dir.file(jpeg2000 ? "reference.pgm" : "reference.pnm");
    const auto result = jpeg2000 ? kytest::run({"opj_decompress", "-quiet", "-i", path, "-o", out})
                                 : kytest::run({"djpeg", "-pnm", "-outfile", out, path});
    if (result.exitCode != 0)
        return {};
    int samples = 0;
    return readPnm(out, samples);
}

std::vector<int> samplesOf(ZubImage& image) {
    std::vector<int> out;
    const auto spp = static_cast<std::size_t>(image.samplesPerPixel());
    const auto used = static_cast<std::size_t>(image.width()) * spp;
    const auto stride = static_cast<std::size_t>(image.bytesPerRow());
    // Generic over the pixel type, so signed 16-bit pixels keep their sign when widened to int.
    // Bytes between the used samples and the next row are left out.
    auto take = [&](auto* pixels) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = pixels + static_cast<std::size_t>(y) * stride;
            for (std::size_t x = 0; x < used; x += spp)
                for (std::size_t s = spp; s-- > 0;) // ours is blue, green, red
                    out.push_back(row[x + s]);
        }
    };
    // The guard stays in scope until all samples are copied, because take walks the raw pointer it
    // hands out.
    util::BufferPtr<std::uint8_t> guard(image.pixelBuffer());
    if (dynamic_cast<ZubImage16*>(&image))
        take(reinterpret_cast<const std::int16_t*>(guard.get()));
    else if (dynamic_cast<ZubImage16u*>(&image))
        take(reinterpret_cast<const std::uint16_t*>(guard.get()));
    else
        take(guard.get());
    return out;
}

} // namespace imagetest
