// Decoding one frame: ours (the front end and the pixel image) against the raw library call on
// the same bytes, and against DCMTK's whole decompression of the same file. The frames are a
// 512×512 16-bit CT slice as lossless JPEG, JPEG-LS and RLE, and an 8-bit baseline JPEG; the
// corpus script of the tests makes them at start-up. Threads(2) decodes two images at once.
#include <benchmark/benchmark.h>

#include <charls/charls.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledec.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djdijg16.h>

#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "image/PixelFrame.h"
#include "image/Raw2Jpg.h"
#include "image/ZubImageT.h"

namespace {

// Makes the corpus on the first call and gives every later call the same folder. The static's
// initialiser runs once even when two benchmark threads arrive together, and the trailing slash
// lets callers append a bare file name.
std::string corpus() {
    static std::string folder = [] {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ky-image-bench-XXXXXX";
        std::string dir = mkdtemp(pattern);
        const std::string command =
            std::string(KY_SOURCE_DIR) + "/tests/image/fixtures/make_corpus.sh " + dir + " > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "corpus not made in %s\n", dir.c_str());
            std::exit(1);
        }
        // DCMTK can decompress in chooseRepresentation only after its codecs are registered. Doing
        // it here ties that to the corpus: wholeDcmtk calls corpus() for its path, so the codecs
        // are in place before its first pass.
        DJDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        return dir + "/";
    }();
    return folder;
}

// One compressed frame with the attributes ZubImage::create needs. It owns its bytes, so it stays
// usable after the file it came from is closed.
struct Frame {
    std::vector<std::uint8_t> bytes;
    int width = 0, height = 0, spp = 1, stored = 0, allocated = 0, compression = 0;
    bool isSigned = false;
};

// Reads a frame on first use and keeps it for the whole run. The returned reference stays valid
// while other names are added, since std::map never moves its elements. A file that cannot be read
// ends the process, so callers need no check.
const Frame& frameOf(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, Frame> frames;
    // Held through the file read as well, so two threads asking for the same name cannot both load
    // it; the second finds it in the map.
    std::lock_guard guard(lock);
    auto it = frames.find(name);
    if (it != frames.end()) {
        return it->second;
    }
    CTagDic dictionary;
    SFDicomFile file(&dictionary);
    Frame f;
    if (!file.open(corpus() + name + ".dcm", false, nullptr, nullptr, nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", name.c_str());
        std::exit(1);
    }
    std::vector<std::uint8_t> joined;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    getFramePixelData(file, 0, joined, data, length);
    // Copied because file and joined both end with this function, while the Frame lives on in the
    // map.
    f.bytes.assign(data, data + length);
    f.width = file.getUShort(tags::kColumns);
    f.height = file.getUShort(tags::kRows);
    f.spp = file.getUShort(tags::kSamplesPerPixel);
    f.stored = file.getUShort(tags::kBitsStored);
    f.allocated = file.getUShort(tags::kBitsAllocated);
    f.isSigned = file.getUShort(tags::kPixelRepresentation) != 0;
    f.compression = file.getCompressionType();
    return frames.emplace(name, std::move(f)).first->second;
}

/// Ours: the whole pixel image, as the image record builds it.
void decodeOurs(benchmark::State& state, const std::string& name) {
    // Fetched ahead of the loop, so neither making the corpus nor reading the file is timed.
    const Frame& f = frameOf(name);
    for (auto _ : state) {
        auto image =
            ZubImage::create(2, {f.width, f.height}, f.spp, f.stored, f.allocated, f.isSigned, false, 0,
                             f.compression, 1, f.bytes.data(), f.bytes.size(), nullptr, 8, nullptr, 0, false);
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_Lossless16_Ours(benchmark::State& state) {
    decodeOurs(state, "ct16s_sv1");
}
void BM_Lossless16_DJDecompressIJG16Bit(benchmark::State& state) {
    const Frame& f = frameOf("ct16s_sv1");
    // Two bytes for each pixel of a single-sample image: 512 × 512 × 2 = 524,288 bytes. Allocated
    // once, so the passes do not time the allocation.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(f.width) * f.height * 2);
    DJCodecParameter parameters(ECC_lossyYCbCr, EDC_lossyOnly, EUC_never, EPC_default);
    for (auto _ : state) {
        // A new decoder for each pass, so its set-up and release are part of the time, as building
        // the image is in decodeOurs.
        DJDecompressIJG16Bit decoder(parameters, OFFalse);
        decoder.init();
        decoder.decode(const_cast<Uint8*>(f.bytes.data()), static_cast<Uint32>(f.bytes.size()), out.data(),
                       static_cast<Uint32>(out.size()), OFTrue);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_JpegLs16_Ours(benchmark::State& state) {
    decodeOurs(state, "ct16s_jls");
}
void BM_JpegLs16_CharLS(benchmark::State& state) {
    const Frame& f = frameOf("ct16s_jls");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(f.width) * f.height * 2);
    for (auto _ : state) {
        // CharLS needs this order: source, header, then decode. The stride of 0 lets it work out
        // the row length from the header.
        charls_jpegls_decoder* decoder = charls_jpegls_decoder_create();
        (void)charls_jpegls_decoder_set_source_buffer(decoder, f.bytes.data(), f.bytes.size());
        (void)charls_jpegls_decoder_read_header(decoder);
        (void)charls_jpegls_decoder_decode_to_buffer(decoder, out.data(), out.size(), 0);
        charls_jpegls_decoder_destroy(decoder);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Rle16_Ours(benchmark::State& state) {
    decodeOurs(state, "ct16s_rle");
}
void BM_Rle16_DcmRLEDecoder(benchmark::State& state) {
    const Frame& f = frameOf("ct16s_rle");
    // Decoded size of one RLE segment, which holds one byte of each pixel: 512 × 512 = 262,144.
    const std::size_t plane = static_cast<std::size_t>(f.width) * f.height;
    std::vector<std::uint8_t> out(plane * 2);
    for (auto _ : state) {
        // A DICOM RLE frame starts with sixteen 32-bit little-endian words: the segment count,
        // then the segment offsets from the frame's start. They are used as copied, which fits a
        // little-endian machine.
        Uint32 header[16];
        std::memcpy(header, f.bytes.data(), sizeof header);
        for (Uint32 s = 0; s < header[0]; ++s) {
            const std::size_t begin = header[s + 1];
            // A segment ends where the next begins, and the last at the end of the frame. With two
            // segments, s = 0 takes header[2] and s = 1 takes the frame's size.
            const std::size_t end = s + 1 < header[0] ? header[s + 2] : f.bytes.size();
            DcmRLEDecoder decoder(plane);
            decoder.decompress(const_cast<std::uint8_t*>(f.bytes.data()) + begin, end - begin);
            // Segment 0 is the high byte: interleave as DCMTK's RLE codec does.
            const auto* bytes = static_cast<const std::uint8_t*>(decoder.getOutputBuffer());
            // Little-endian output puts the high byte second: pixel 3 gets segment 0's byte at
            // out[7] and segment 1's at out[6]. This covers the two segments of a 16-bit grey
            // frame.
            const std::size_t offset = s == 0 ? 1 : 0;
            for (std::size_t p = 0; p < plane; ++p) {
                out[2 * p + offset] = bytes[p];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Baseline8_Ours(benchmark::State& state) {
    decodeOurs(state, "grey8_base");
}
void BM_Baseline8_LibjpegScanlines(benchmark::State& state) {
    const Frame& f = frameOf("grey8_base");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(f.width) * f.height);
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        // Set before jpeg_create_decompress, which already reports its errors through it. The
        // standard handler ends the process on a fatal error, so no setjmp is needed here.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, f.bytes.data(), static_cast<unsigned long>(f.bytes.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the
        // next row. The row step is output_width alone because the image has one 8-bit component.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = out.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width;
            jpeg_read_scanlines(&info, &row, 1);
        }
        // Valid only once all the rows are read; libjpeg treats an earlier call as an error.
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.data());
    }
}

/// Ours from the file: read, take the frame, build the image.
void wholeOurs(benchmark::State& state, const std::string& name) {
    const std::string path = corpus() + name + ".dcm";
    // Shared by all the passes, so building the dictionary is left out of the time.
    CTagDic dictionary;
    for (auto _ : state) {
        SFDicomFile file(&dictionary);
        file.open(path, false, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> joined;
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        getFramePixelData(file, 0, joined, data, length);
        // The frame is handed over without the copy frameOf makes: file and joined are declared
        // earlier in the pass, so they outlive the image.
        auto image = ZubImage::create(
            2, {file.getUShort(tags::kColumns), file.getUShort(tags::kRows)},
            file.getUShort(tags::kSamplesPerPixel), file.getUShort(tags::kBitsStored),
            file.getUShort(tags::kBitsAllocated), file.getUShort(tags::kPixelRepresentation) != 0, false, 0,
            file.getCompressionType(), 1, data, length, nullptr, 8, nullptr, 0, false);
        benchmark::DoNotOptimize(image.get());
    }
}

/// DCMTK as dcmdjpeg does it: load, then choose little endian.
void wholeDcmtk(benchmark::State& state, const std::string& name) {
    const std::string path = corpus() + name + ".dcm";
    for (auto _ : state) {
        DcmFileFormat file;
        file.loadFile(path.c_str());
        // This is where the pixels are decoded; loadFile only parses the data set and may leave
        // large values in the file until they are needed.
        file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        benchmark::DoNotOptimize(file.getDataset());
    }
}

void BM_Whole_Lossless16_Ours(benchmark::State& state) {
    wholeOurs(state, "ct16s_sv1");
}
void BM_Whole_Lossless16_Dcmtk(benchmark::State& state) {
    wholeDcmtk(state, "ct16s_sv1");
}
void BM_Whole_Rle16_Ours(benchmark::State& state) {
    wholeOurs(state, "ct16s_rle");
}
void BM_Whole_Rle16_Dcmtk(benchmark::State& state) {
    wholeDcmtk(state, "ct16s_rle");
}
void BM_Whole_Baseline8_Ours(benchmark::State& state) {
    wholeOurs(state, "grey8_base");
}
void BM_Whole_Baseline8_Dcmtk(benchmark::State& state) {
    wholeDcmtk(state, "grey8_base");
}

/// Two threads decoding different images (lossless CT and JPEG-LS CT) against one thread.
void BM_TwoImages_Ours(benchmark::State& state) {
    // Thread 0 takes the first name and thread 1 the second; the single-threaded run has only
    // index 0, so it decodes just the first.
    decodeOurs(state, state.thread_index() % 2 == 0 ? "ct16s_sv1" : "ct12u_sv1");
}

} // namespace

BENCHMARK(BM_Lossless16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lossless16_DJDecompressIJG16Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLs16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLs16_CharLS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle16_DcmRLEDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline8_LibjpegScanlines)->Unit(benchmark::kMillisecond);
// From here to the Baseline8 pair, each pass includes opening and parsing the file, so these times
// compare with each other and not with the frame-only ones above.
BENCHMARK(BM_Whole_Lossless16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Lossless16_Dcmtk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Rle16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Rle16_Dcmtk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Baseline8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Baseline8_Dcmtk)->Unit(benchmark::kMillisecond);
// Wall-clock time shows whether the two decodes really overlap; CPU time would not count a thread
// waiting for the other.
BENCHMARK(BM_TwoImages_Ours)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(2)->UseRealTime();

// Nothing is prepared before the benchmarks start: the first one to run makes the corpus, outside
// its timed loop.
BENCHMARK_MAIN();
