/*
 * Runs the image decoders over files that a script makes at first use. SFDicomFile yields the
 * bytes of one frame, ZubImage::create decodes them, and samplesOf flattens the result to plain
 * ints, so that images with different storage types can be compared directly. The part of a file
 * name before the underscore names the phantom and the rest its encoding, while _raw.dcm marks the
 * original and .ref.dcm the reference decode. The tests rely on this naming to find the files that
 * belong together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/system/BufferPtr.h"
#include "core/system/IBufferObject.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "image/JPEGConvertException.h"
#include "image/PixelFrame.h"
#include "image/ZubImageT.h"
#include "support/TestSupport.h"

// Phantoms compressed by DCMTK's and OpenJPEG's tools, decoded by us and compared with the
// original pixels and with the same tools' own decodes.

namespace {

class CodecCorpusTest : public ::testing::Test {
protected:
    // Every test runs in a process of its own, so the corpus is made once per build tree and
    // script version and shared; a lock keeps parallel tests from making it twice.
    static void SetUpTestSuite() {
        const std::string fixtures = std::string(KY_SOURCE_DIR) + "/tests/image/fixtures/";
        // The two scripts are passed along so that a change to either leads to a new corpus. The
        // directory is left empty when making it fails, which SetUp then reports.
        s_dir = kytest::sharedFixtureDir("codec-corpus",
                                         {fixtures + "make_corpus.sh", fixtures + "make_phantoms.py"},
                                         [&fixtures](const std::string& dir) {
                                             // All output of the script goes to make.log inside
                                             // the new directory, and its exit code decides
                                             // whether the corpus counts as made.
                                             const std::string command = fixtures + "make_corpus.sh " + dir +
                                                                         " > " + dir + "/make.log 2>&1";
                                             return std::system(command.c_str()) == 0;
                                         });
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to open
    // files under an empty path.
    void SetUp() override {
        ASSERT_FALSE(s_dir.empty()) << "corpus not made, see the make.log under build/test-cache";
    }

    static std::string path(const std::string& name) { return s_dir + "/" + name; }

    static std::string s_dir;
};

std::string CodecCorpusTest::s_dir;

/// The photometric code the image record passes, with the YBR decoding option on.
int photometricCode(const std::string& text, int) {
    if (text == "RGB") {
        return 2;
    }
    if (text == "YBR_FULL") {
        return 6;
    }
    if (text == "YBR_FULL_422") {
        return 7;
    }
    return 1;
}

/// Builds the pixel image of one frame of a file as the image record does.
std::unique_ptr<ZubImage> loadFrame(const std::string& file, int frame) {
    CTagDic dictionary;
    SFDicomFile dicom(&dictionary);
    if (!dicom.open(file, false, nullptr, nullptr, nullptr)) {
        ADD_FAILURE() << "cannot read " << file;
        return nullptr;
    }
    // data is a bare pointer that owns nothing, so joined and dicom have to stay alive until
    // create has returned.
    std::vector<std::uint8_t> joined;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    if (!getFramePixelData(dicom, frame, joined, data, length)) {
        ADD_FAILURE() << "no frame " << frame << " in " << file;
        return nullptr;
    }
    const int compression = dicom.getCompressionType();
    const int allocated = dicom.getUShort(0x0028, 0x0100);
    // The size is passed as width and height, while DICOM numbers Rows (0028,0010) before Columns
    // (0028,0011), so the order of the two reads must not be swapped. A Pixel Representation
    // (0028,0103) other than 0 means signed samples.
    return ZubImage::create(2, {dicom.getUShort(0x0028, 0x0011), dicom.getUShort(0x0028, 0x0010)},
                            dicom.getUShort(0x0028, 0x0002), dicom.getUShort(0x0028, 0x0101), allocated,
                            dicom.getUShort(0x0028, 0x0103) != 0, false, dicom.getUShort(0x0028, 0x0006),
                            compression, photometricCode(dicom.getTrimmedString(0x0028, 0x0004), compression),
                            data, length, nullptr, 8, nullptr, 0, true);
}

/// The used samples of every row (the padding is left out), as ints.
std::vector<int> samplesOf(ZubImage& image) {
    std::vector<int> out;
    const auto used = static_cast<std::size_t>(image.width() * image.samplesPerPixel());
    const auto stride = static_cast<std::size_t>(image.bytesPerRow());
    // The stride is added to a typed pointer, so bytesPerRow has to count samples here, for 16-bit
    // images too.
    auto take = [&](auto* pixels) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = pixels + static_cast<std::size_t>(y) * stride;
            out.insert(out.end(), row, row + used);
        }
    };
    // The guard must outlive the calls of take below, which read through the plain pointer.
    util::BufferPtr<std::uint8_t> guard(image.pixelBuffer());
    // The type of the image decides how its bytes are read. A 16-bit sample of 40000 would turn
    // into -25536 if it were taken as signed, and comparisons with correct values would fail.
    if (dynamic_cast<ZubImage16*>(&image)) {
        take(reinterpret_cast<const std::int16_t*>(guard.get()));
    } else if (dynamic_cast<ZubImage16u*>(&image)) {
        take(reinterpret_cast<const std::uint16_t*>(guard.get()));
    } else {
        take(guard.get());
    }
    return out;
}

/// The largest difference of two sample lists of the same length, -1 when the lengths differ.
int largestDifference(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// Searching backwards from position 0 finds the text at the very start or not at all, so this is a
// test for a prefix. The frame count must match what the corpus holds for these names.
int framesOf(const std::string& name) {
    return name.rfind("frames8", 0) == 0 ? 3 : 1;
}

} // namespace

TEST_F(CodecCorpusTest, DecodesAgreeWithTheReferenceDecoders) {
    // rgb8_ids012_base is RGB with components 0, 1, 2 and no marker: dcmdjpeg reads it without
    // a colour transform.
    const struct {
        const char* name;
        int tolerance; // against the tool's own decode
        bool lossless; // also equal to the original pixels
    } cases[] = {
        {"ct16s_sv1", 0, true},         {"ct12u_sv1", 0, true},      {"ct12u_sv1bs", 0, false},
        {"grey8_sv1", 0, true},         {"frames8_sv1", 0, true},    {"rgb8_sv1", 0, true},
        {"rgb8p_sv1", 0, true},         {"ct16s_split", 0, true},    {"frames8_split", 0, true},
        {"ct16s_jls", 0, true},         {"ct12u_jls", 0, true},      {"grey8_jls", 0, true},
        {"frames8_jls", 0, true},       {"rgb8_jls", 0, true},       {"rgb8p_jls", 0, true},
        {"rgb8_jlsline", 0, true},      {"rgb8_jlssample", 0, true}, {"rgb8_jlsnone", 0, true},
        {"ct12u_jlsnear", 0, false},    {"grey8_jlsnear", 0, false}, {"rgb8_jlsnear", 0, false},
        {"frames8_jlsnear", 0, false},  {"ct16s_rle", 0, true},      {"ct12u_rle", 0, true},
        {"grey8_rle", 0, true},         {"frames8_rle", 0, true},    {"rgb8_rle", 0, true},
        {"rgb8p_rle", 0, true},         {"ct12u_ext", 0, false},     {"grey8_ext", 0, false},
        {"grey8_base", 1, false},       {"rgb8_base", 1, false},     {"rgb8_rgb_base", 1, false},
        {"rgb8_ids012_base", 1, false},
    };
    // The tolerance applies to the tool's own decode. Lossy entries with tolerance 0 must still
    // match that decode exactly, and those with 1 may differ by one level per sample.
    for (const auto& c : cases) {
        const std::string name = c.name;
        // For example, ct16s_sv1 gives ct16s, whose original is ct16s_raw.dcm.
        const std::string phantom = name.substr(0, name.find('_'));
        for (int frame = 0; frame < framesOf(name); ++frame) {
            SCOPED_TRACE(name + " frame " + std::to_string(frame));
            auto ours = loadFrame(path(name + ".dcm"), frame);
            // The reference takes the same path through loadFrame, so channel order and sample
            // type are treated alike on both sides.
            auto reference = loadFrame(path(name + ".ref.dcm"), frame);
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(reference, nullptr);
            const std::vector<int> decoded = samplesOf(*ours);
            const int difference = largestDifference(decoded, samplesOf(*reference));
            // Needed beside the next check: the -1 for differing sizes would pass as being within
            // the tolerance.
            EXPECT_GE(difference, 0) << "sizes differ";
            EXPECT_LE(difference, c.tolerance);
            if (c.lossless) {
                auto original = loadFrame(path(phantom + "_raw.dcm"), frame);
                ASSERT_NE(original, nullptr);
                EXPECT_EQ(decoded, samplesOf(*original));
            }
        }
    }
}

TEST_F(CodecCorpusTest, Jpeg2000AgreesWithOpenJpegsOwnDecoder) {
    const struct {
        const char* name;
        int width, height, spp, bits;
        bool isSigned, lossless;
    } cases[] = {
        {"ct12u_j2k", 512, 512, 1, 12, false, true},    {"ct12u_j2kr10", 512, 512, 1, 12, false, false},
        {"grey8_j2kr10", 255, 200, 1, 8, false, false}, {"rgb8_j2k", 129, 64, 3, 8, false, true},
        {"rgb8_j2kr10", 129, 64, 3, 8, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream in(path(std::string(c.name) + ".j2k"), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration. The empty braces are the end iterator.
        const std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(stream.empty());
        const int allocated = c.bits > 8 ? 16 : 8;
        // A bare codestream has no DICOM header, so size, depth and sign come from the table.
        // Photometric code 2 is the one photometricCode gives for RGB.
        auto ours =
            ZubImage::create(2, {c.width, c.height}, c.spp, c.bits, allocated, c.isSigned, false, 0, 6,
                             c.spp == 3 ? 2 : 1, stream.data(), stream.size(), nullptr, 8, nullptr, 0, true);
        ASSERT_NE(ours, nullptr);
        // opj_decompress writes little-endian planes, one per component.
        std::ifstream refIn(path(std::string(c.name) + ".ref.rawl"), std::ios::binary);
        const std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(refIn)), {});
        const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        // Guards the indexing below. The 12-bit image needs 512 * 512 * 2 = 524288 bytes, the
        // colour one 129 * 64 * 3 = 24768.
        ASSERT_EQ(raw.size(), pixels * static_cast<std::size_t>(c.spp) * (c.bits > 8 ? 2 : 1));
        std::vector<int> expected;
        for (std::size_t p = 0; p < pixels; ++p) {
            for (int s = 0; s < c.spp; ++s) {
                const int plane = c.spp == 3 ? 2 - s : s; // ours is blue, green, red
                // Planes follow one another, so the blue sample of pixel 5 in the 129 by 64 image
                // is at 2 * 8256 + 5 = 16517.
                const std::size_t i = static_cast<std::size_t>(plane) * pixels + p;
                // The low byte comes first, so the bytes 0x34 and 0x12 give 0x1234. The shift
                // binds tighter than the or.
                expected.push_back(c.bits > 8 ? raw[2 * i] | raw[2 * i + 1] << 8 : raw[i]);
            }
        }
        EXPECT_EQ(samplesOf(*ours), expected);
        // In the table this holds for ct12u_j2k alone, which is why the name of the original can
        // be fixed. A new lossless grey entry from another phantom would need its own original.
        if (c.lossless && c.spp == 1) {
            auto original = loadFrame(path("ct12u_raw.dcm"), 0); // masked to its 12 bits
            EXPECT_EQ(samplesOf(*ours), samplesOf(*original));
        }
    }
}

TEST_F(CodecCorpusTest, TruncatedCodestreamsFailWithTheDecodersText) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"ct16s_sv1", "Failed to develop lossless image"},
        {"ct16s_jls", "Failed to develop JpegLS image"},
    };
    for (const auto& c : cases) {
        CTagDic dictionary;
        SFDicomFile dicom(&dictionary);
        ASSERT_TRUE(dicom.open(path(std::string(c.name) + ".dcm"), false, nullptr, nullptr, nullptr));
        std::vector<std::uint8_t> joined;
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        ASSERT_TRUE(getFramePixelData(dicom, 0, joined, data, length));
        // Nothing at all, far too few bytes for an image of this size, and a stream that breaks
        // off halfway.
        for (std::size_t keep : {std::size_t{0}, std::size_t{20}, length / 2}) {
            try {
                // Size, depth and sign are written out to suit the ct16s phantom, so a case from
                // another phantom would need other values. The pointer stays the same and just the
                // length shrinks, so the decoder has to respect the length it is given.
                auto image =
                    ZubImage::create(2, {512, 512}, 1, 16, 16, true, false, 0, dicom.getCompressionType(), 1,
                                     data, keep, nullptr, 8, nullptr, 0, false);
                // Reaching this line means that a cut stream was accepted. An exception of another
                // type is not caught below and fails the test as well.
                ADD_FAILURE() << c.name << " cut to " << keep << " decoded";
            } catch (const JPEGConvertException& e) {
                // Searched for as a part, so the message may carry more text around it.
                EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(CodecCorpusTest, RgbLabelTakesAStreamThatSaysNothingElseAsRgb) {
    // The same RGB samples with and without the Adobe marker that says so.
    auto marked = loadFrame(path("rgb8_rgb_base.dcm"), 0);
    auto unmarked = loadFrame(path("rgb8_ids012_base.dcm"), 0);
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(unmarked, nullptr);
    // A conversion from YCbCr applied to just one of the two would change its colours and break
    // this.
    EXPECT_EQ(samplesOf(*unmarked), samplesOf(*marked));
    // Subsampled YCbCr labelled RGB is a mislabelled YCbCr stream: it shows its intended colours.
    auto intended = loadFrame(path("rgb8_base.dcm"), 0);
    auto mislabelled = loadFrame(path("rgb8_ycc_labelled_rgb.dcm"), 0);
    ASSERT_NE(intended, nullptr);
    ASSERT_NE(mislabelled, nullptr);
    EXPECT_EQ(samplesOf(*mislabelled), samplesOf(*intended));
}

TEST_F(CodecCorpusTest, BaselineDecodeEqualsDjpegOnTheSameCodestream) {
    for (const char* name : {"grey8_base", "rgb8_base"}) {
        SCOPED_TRACE(name);
        CTagDic dictionary;
        SFDicomFile dicom(&dictionary);
        ASSERT_TRUE(dicom.open(path(std::string(name) + ".dcm"), false, nullptr, nullptr, nullptr));
        std::vector<std::uint8_t> joined;
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        ASSERT_TRUE(getFramePixelData(dicom, 0, joined, data, length));
        // The frame's bytes are written out as they are, so djpeg decodes the very stream that
        // loadFrame decodes.
        const std::string jpeg = path(std::string(name) + ".jpg");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before djpeg opens it.
        std::ofstream(jpeg, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<long>(length));
        const std::string pnm = path(std::string(name) + ".pnm");
        // Needs djpeg on the search path. Without it the command fails and the test stops here.
        ASSERT_EQ(std::system(("djpeg -pnm -outfile " + pnm + " " + jpeg).c_str()), 0);
        std::ifstream in(pnm, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        in >> magic >> width >> height >> maximum;
        // Exactly one whitespace character separates the maximum from the pixels in a PNM file.
        // Skipping more could swallow pixel bytes that happen to look like whitespace.
        in.get();
        const std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), {});
        // P6 is the colour form with three samples per pixel. The grey image comes as P5.
        const int spp = magic == "P6" ? 3 : 1;
        auto ours = loadFrame(path(std::string(name) + ".dcm"), 0);
        ASSERT_NE(ours, nullptr);
        std::vector<int> expected;
        for (std::size_t p = 0; p + static_cast<std::size_t>(spp) <= pixels.size();
             p += static_cast<std::size_t>(spp)) {
            // Counting down turns red, green, blue into our order: 10 20 30 is stored as 30 20 10.
            // A grey pixel makes one pass with s at 0.
            for (int s = spp - 1; s >= 0; --s) { // ours is blue, green, red
                expected.push_back(pixels[p + static_cast<std::size_t>(spp == 3 ? s : 0)]);
            }
        }
        // Equality is exact here, although the comparison with the .ref.dcm files allows these two
        // names a difference of 1.
        EXPECT_EQ(samplesOf(*ours), expected);
    }
}

TEST_F(CodecCorpusTest, LosslessWithOtherPredictorsIsRefusedByTheSyntaxTable) {
    CTagDic dictionary;
    SFDicomFile dicom(&dictionary);
    // The refusal comes from open itself, before any pixel data is asked for, and it must leave a
    // message for the caller.
    EXPECT_FALSE(dicom.open(path("ct12u_p14.dcm"), false, nullptr, nullptr, nullptr));
    EXPECT_FALSE(dicom.getLastError().empty());
}

TEST_F(CodecCorpusTest, TwoThreadsDecodeDifferentKindsAtOnce) {
    // Each codec keeps its state per call: two threads over different files must give what one
    // thread gives. Run under ThreadSanitizer this also shows that nothing is shared unguarded.
    const std::vector<std::string> names = {"ct16s_sv1", "ct16s_jls",    "ct16s_rle", "grey8_base",
                                            "ct12u_ext", "rgb8_jlsnone", "grey8_sv1"};
    // Filled before the threads start and just read by them afterwards, so it needs no lock.
    std::vector<std::vector<int>> alone;
    for (const auto& name : names) {
        auto image = loadFrame(path(name + ".dcm"), 0);
        ASSERT_NE(image, nullptr) << name;
        alone.push_back(samplesOf(*image));
    }
    // Each thread writes its own element of a plain array. In a std::vector<bool> the two flags
    // could share a byte, and writing them from two threads would be a data race.
    bool same[2] = {true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the threads run. What is
        // captured by reference lives until after the joins.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Stepping by 2 gives one thread the even and the other the odd positions, so they
                // work on different files, and the three rounds give them more chance to overlap.
                for (std::size_t i = static_cast<std::size_t>(t); i < names.size(); i += 2) {
                    auto image = loadFrame(path(names[i] + ".dcm"), 0);
                    // A null image counts as a mismatch and is not dereferenced. Once false the
                    // flag stays false, so a later good round cannot hide an earlier bad one.
                    same[t] = same[t] && image && samplesOf(*image) == alone[i];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Read after both joins, when no thread can still be writing the flags.
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}
