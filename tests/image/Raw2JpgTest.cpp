/*
 * Tests the codec front end that decodes JPEG, JPEG-LS, JPEG 2000 and RLE frames, reads sizes from
 * their headers and writes JPEG files. Failures arrive as exceptions, so most checks run a call
 * through failureOf and compare the message text. Missing codecs are imitated by clearing entries
 * in a copied table and building a separate Raw2Jpg from it, while the other tests use the shared
 * instance. RLE frames are put together by hand with rleFrame; the JPEG data comes from encoding a
 * picture to a temporary directory and reading it back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "image/Raw2Jpg.h"
#include "support/TestSupport.h"

namespace {

/// An RLE frame: the 64-byte header with the given offsets, then the segments.
std::vector<std::uint8_t> rleFrame(std::vector<std::uint32_t> offsets, const std::vector<std::uint8_t>& body,
                                   std::uint32_t count = 0) {
    // Offsets count from the start of the frame, so 64 points at the first body byte. The header
    // has room for 15 offsets after the count (4 + 15 * 4 = 64); a longer list would write past
    // the vector's end.
    std::vector<std::uint8_t> frame(64, 0);
    // A nonzero count overrides the number of offsets, which lets a test claim more segments than
    // it lists.
    const std::uint32_t segments = count ? count : static_cast<std::uint32_t>(offsets.size());
    // memcpy stores the host's byte order, which is the header's little-endian order only on a
    // little-endian machine.
    std::memcpy(frame.data(), &segments, 4);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        std::memcpy(frame.data() + 4 + 4 * i, &offsets[i], 4);
    }
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Turns a call's outcome into text, so one comparison covers both whether it failed and why. Only
// JPEGConvertException is caught; another exception type leaves the helper and fails the test.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const JPEGConvertException& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST(Raw2JpgTest, UnknownTypesAndMissingEntriesFailByName) {
    std::uint8_t out[16];
    Raw2Jpg& codec = Raw2Jpg::getInstance();
    std::uint16_t w = 0, h = 0, b = 0, ba = 0;
    int spp = 0;
    // 0 and 7 lie just outside the known types 1 to 6.
    for (int type : {0, 7}) {
        EXPECT_EQ(failureOf([&] { codec.decode(type, out, 1, 1, 1, 8, 8, 1, out, 16, false, false); }),
                  "undefinded image type");
        EXPECT_EQ(failureOf([&] { codec.getSizeInfo(type, out, 1, w, h, b, ba, spp); }),
                  "undefinded image type");
    }
    using platform::codec::CodecEntries;
    // Each row pairs a type with the two table entries it needs, held as pointers to members so
    // the loop can clear them by position in the struct. The texts are the names the messages use,
    // which differ from the member names.
    const struct {
        int type;
        platform::codec::DecodeEntry CodecEntries::*decode;
        const char* decodeName;
        platform::codec::SizeEntry CodecEntries::*size;
        const char* sizeName;
    } cases[] = {
        {1, &CodecEntries::jMem2Raw, "JMem2Raw", &CodecEntries::getSizeInfoFromMem, "GetSizeInfoFromMem"},
        {2, &CodecEntries::jMem12Raw, "JMem12Raw", &CodecEntries::getSizeInfo12FromMem,
         "GetSizeInfo12FromMem"},
        {3, &CodecEntries::lMem2Raw, "LMem2Raw", &CodecEntries::lMemGetSizeEx, "LMemGetSizeEx"},
        {4, &CodecEntries::lMem12Raw, "LMem12Raw", &CodecEntries::lMemGetSizeEx12, "LMemGetSizeEx12"},
        {5, &CodecEntries::j2k2Raw2, "J2K2Raw", &CodecEntries::getSizeInfo2000, "GetSizeInfo2000"},
        {6, &CodecEntries::decodeLS, "DecodeLS", &CodecEntries::getSizeInfoLS, "GetSizeInfoLS"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so just this type's two entries are missing and the failure
        // can't come from a previous case.
        auto entries = platform::codec::linkedCodecs();
        entries.*c.decode = nullptr;
        entries.*c.size = nullptr;
        Raw2Jpg partial(entries);
        EXPECT_EQ(failureOf([&] { partial.decode(c.type, out, 1, 1, 1, 8, 8, 1, out, 16, false, false); }),
                  std::string("Failed to load ") + c.decodeName);
        EXPECT_EQ(failureOf([&] { partial.getSizeInfo(c.type, out, 1, w, h, b, ba, spp); }),
                  std::string("Failed to load ") + c.sizeName);
    }
    auto entries = platform::codec::linkedCodecs();
    entries.rle2Raw = nullptr;
    entries.raw2Jpg = nullptr;
    Raw2Jpg partial(entries);
    EXPECT_EQ(failureOf([&] { partial.decodeRle(out, 1, 1, 1, 8, 8, 1, out, 16, false); }),
              "Failed to load RLE2Raw");
    // The directory does not exist either, yet the missing encoder is what must be reported.
    EXPECT_EQ(failureOf([&] { partial.encodeJpeg("/nonexistent/x.jpg", out, 1, 1, 4, 90, 8, 8, 7, 1); }),
              "Failed to load Raw2Jpg");
}

TEST(Raw2JpgTest, SizeInfoOfJpeg2000AndJpegLsComesFromTheirHeaders) {
    std::uint16_t w = 0, h = 0, b = 0, ba = 0;
    int spp = 0;
    std::uint8_t data[4] = {};
    Raw2Jpg& codec = Raw2Jpg::getInstance();
    // Four zero bytes hold none of the three formats' start markers, so the header can't be read
    // and the result is -1.
    for (int type : {1, 5, 6})
        EXPECT_EQ(failureOf([&] { codec.getSizeInfo(type, data, 4, w, h, b, ba, spp); }),
                  "Failed to acquire the size information (-1)");
    // SOI, SOF55 (P 12, Y 48, X 64, one component), SOS.
    const std::uint8_t ls[] = {0xFF, 0xD8, 0xFF, 0xF7, 0, 11, 12, 0, 48, 0, 64, 1, 1, 0x11, 0, 0xFF, 0xDA};
    codec.getSizeInfo(6, ls, sizeof ls, w, h, b, ba, spp);
    // A precision of 12 bits is reported with 16 allocated bits, since samples above 8 bits take
    // two bytes.
    EXPECT_EQ(std::vector<int>({w, h, b, ba, spp}), std::vector<int>({64, 48, 12, 16, 1}));
    // SOC, SIZ: Xsiz 70, Ysiz 50, offsets 6 and 2, three components of 8 bits.
    const std::uint8_t j2k[] = {0xFF, 0x4F, 0xFF, 0x51, 0, 47, 0, 0, 0, 0, 0,  70, 0, 0, 0,  50, 0,
                                0,    0,    6,    0,    0, 0,  2, 0, 0, 0, 64, 0,  0, 0, 48, 0,  0,
                                0,    0,    0,    0,    0, 0,  0, 3, 7, 1, 1,  7,  1, 1, 7,  1,  1};
    codec.getSizeInfo(5, j2k, sizeof j2k, w, h, b, ba, spp);
    // Width and height are the grid extent less the offset: 70 - 6 = 64 and 50 - 2 = 48. The
    // component byte 7 holds the depth minus one, hence 8 bits.
    EXPECT_EQ(std::vector<int>({w, h, b, ba, spp}), std::vector<int>({64, 48, 8, 8, 3}));
    // With an empty table even a valid header gives no size: reading it goes through the table's
    // entries too.
    Raw2Jpg partial(platform::codec::CodecEntries{});
    EXPECT_EQ(failureOf([&] { partial.getSizeInfo(5, j2k, sizeof j2k, w, h, b, ba, spp); }),
              "Failed to load GetSizeInfo2000");
    EXPECT_EQ(failureOf([&] { partial.getSizeInfo(6, ls, sizeof ls, w, h, b, ba, spp); }),
              "Failed to load GetSizeInfoLS");
}

TEST(Raw2JpgTest, RleDecodesRunsIntoBothLayouts) {
    // Three pixels of one row, 8-bit RGB: R plane literal, G plane replicated, B plane literal.
    const std::vector<std::uint8_t> body = {2, 1, 2, 3, /*G*/ 0xFE, 9, /*B*/ 2, 7, 8, 6};
    // The segments are 4, 2 and 4 bytes long, which puts them at 64, 68 and 70. A control byte n
    // up to 127 copies the next n + 1 bytes, so 2 copies three; 0xFE is -2 as a signed byte and
    // repeats the next byte 1 + 2 = 3 times.
    const auto frame = rleFrame({64, 68, 70}, body);
    std::vector<std::uint8_t> out(12, 0xEE);
    // The last argument asks for the bitmap layout: blue first, with the 9-byte row padded to 12.
    // Without it, below, pixels are red first and packed, so 9 bytes of output are enough.
    Raw2Jpg::getInstance().decodeRle(frame.data(), frame.size(), 3, 1, 8, 8, 3, out.data(), out.size(), true);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<std::uint8_t>{7, 9, 1, 8, 9, 2, 6, 9, 3}));
    Raw2Jpg::getInstance().decodeRle(frame.data(), frame.size(), 3, 1, 8, 8, 3, out.data(), 9, false);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<std::uint8_t>{1, 9, 7, 2, 9, 8, 3, 9, 6}));
}

TEST(Raw2JpgTest, RleHeadersThatLieAreRefused) {
    // A literal run of four bytes, which exactly fills a 4 × 1 plane of 8 bits. Cases that use it
    // at that size therefore fail because of the header or the capacity, not the run.
    const std::vector<std::uint8_t> grey = {3, 1, 2, 3, 4};
    // Some cases by number: the header can list 15 segments at most, so 16 is refused. The falling
    // offsets need 16 allocated bits, because one sample then has two byte planes and two segments
    // are legitimate. The control byte 0x81 is -127 and would repeat its byte 128 times into a
    // plane of four. The run {1, 1, 2} delivers two bytes where four are due.
    const struct {
        const char* name;
        std::vector<std::uint8_t> frame;
        int width, height, allocated;
        std::size_t capacity;
    } cases[] = {
        {"more segments than planes", rleFrame({64, 66}, grey), 4, 1, 8, 4},
        {"sixteen segments", rleFrame({64}, grey, 16), 4, 1, 8, 4},
        {"offset before the header's end", rleFrame({10}, grey), 4, 1, 8, 4},
        {"offset past the data", rleFrame({4000}, grey), 4, 1, 8, 4},
        {"falling offsets", rleFrame({66, 64}, grey), 2, 1, 16, 4},
        {"literal run past the segment", rleFrame({64}, {5, 1, 2}), 4, 1, 8, 4},
        {"replicate run past the plane", rleFrame({64}, {0x80 + 1, 7}), 4, 1, 8, 4},
        {"segment shorter than the plane", rleFrame({64}, {1, 1, 2}), 4, 1, 8, 4},
        {"output smaller than the frame", rleFrame({64}, grey), 4, 1, 8, 3},
        {"header cut short", std::vector<std::uint8_t>(40, 0), 4, 1, 8, 4},
    };
    for (const auto& c : cases) {
        // The output has exactly the capacity the case promises, so a memory checker would notice
        // a write beyond it.
        std::vector<std::uint8_t> out(c.capacity);
        // The message only has to contain this text, because the cases need not end in the same
        // detail.
        EXPECT_NE(failureOf([&] {
                      Raw2Jpg::getInstance().decodeRle(c.frame.data(), c.frame.size(), c.width, c.height,
                                                       c.allocated, c.allocated, 1, out.data(), out.size(),
                                                       false);
                  }).find("Failed to develop RLE image"),
                  std::string::npos)
            << c.name;
    }
}

TEST(Raw2JpgTest, JpegRoundTripThroughTheWriterAndBothLayouts) {
    kytest::TempDir dir;
    const std::string file = dir.path() + "/thumb.jpg";
    // 3 × 2 BGR rows of 12 bytes: flat colour so that the lossy codec keeps it.
    std::vector<std::uint8_t> bgr(24, 0);
    // Nine bytes of colour and three of padding make a row, hence the step of 12.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            bgr[static_cast<std::size_t>(y * 12 + 3 * x)] = 40;      // blue
            bgr[static_cast<std::size_t>(y * 12 + 3 * x + 1)] = 120; // green
            bgr[static_cast<std::size_t>(y * 12 + 3 * x + 2)] = 200; // red
        }
    }
    Raw2Jpg& codec = Raw2Jpg::getInstance();
    codec.encodeJpeg(file, bgr.data(), 3, 2, 12, 100, 8, 8, 7, 3);
    // A patient's picture: private, and nothing beside it.
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(kytest::namesIn(std::filesystem::path(file).parent_path().string()).size(), 1u);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(jpeg.size(), 100u);
    std::uint16_t w, h, b, ba;
    int spp;
    codec.getSizeInfo(1, jpeg.data(), jpeg.size(), w, h, b, ba, spp);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(ba, 8);
    EXPECT_EQ(spp, 3);
    // Packed rows have no padding: 3 * 2 * 3 = 18 bytes.
    std::vector<std::uint8_t> packed(18);
    EXPECT_TRUE(
        codec.decode(1, jpeg.data(), jpeg.size(), 3, 2, 8, 8, 3, packed.data(), packed.size(), false, false));
    // The codec is lossy even on flat colour, so values may be off by two; red and blue, 200 and
    // 40, stay far enough apart to show a swapped order.
    EXPECT_NEAR(packed[0], 200, 2); // red first without the bitmap layout
    EXPECT_NEAR(packed[2], 40, 2);
    std::vector<std::uint8_t> dib(24);
    codec.decode(1, jpeg.data(), jpeg.size(), 3, 2, 8, 8, 3, dib.data(), dib.size(), true, false);
    EXPECT_NEAR(dib[12], 40, 2); // second row at 12 bytes, blue first
    EXPECT_NEAR(dib[14], 200, 2);
    // The header says 3 × 2: any other promise, or a smaller output, is refused before writing.
    EXPECT_EQ(failureOf([&] {
                  // Four pixels also make a 12-byte row, so this frame would fit the 24 bytes. The
                  // refusal therefore comes from comparing the width with the header, not from the
                  // capacity check.
                  codec.decode(1, jpeg.data(), jpeg.size(), 4, 2, 8, 8, 3, dib.data(), 24, true, false);
              }),
              "Failed to develop Jpeg image (-2)");
    EXPECT_EQ(failureOf([&] {
                  codec.decode(1, jpeg.data(), jpeg.size(), 3, 2, 8, 8, 1, dib.data(), 24, true, false);
              }),
              "Failed to develop Jpeg image (-2)");
    EXPECT_EQ(failureOf([&] {
                  // Two padded rows need 24 bytes and 20 are offered. The size agrees with the
                  // header this time, so the code is -3 instead of -2.
                  codec.decode(1, jpeg.data(), jpeg.size(), 3, 2, 8, 8, 3, dib.data(), 20, true, false);
              }),
              "Failed to develop Jpeg image (-3)");
    EXPECT_EQ(failureOf([&] {
                  // An 8-bit stream offered as the 12-bit type fails in that type's own decode
                  // path, which words its message differently.
                  codec.decode(2, jpeg.data(), jpeg.size(), 3, 2, 12, 16, 3, dib.data(), 48, true, false);
              }),
              "Failed to convert jpeg (-2)");
    EXPECT_EQ(failureOf([&] {
                  // JPEG data is not a JPEG 2000 stream. The message for this type wraps the inner
                  // failure, so both parts are compared.
                  codec.decode(5, jpeg.data(), jpeg.size(), 3, 2, 8, 8, 3, dib.data(), 24, true, false);
              }),
              "jepg200 open error -1 (failed to decode image : Failed to develop Jpeg2000 image (-1))");
}

// Decodes one stream from two threads through the shared instance and expects each result to equal
// a decode made beforehand on one thread. Codec state shared between calls could show up here as
// differing pixels.
TEST(Raw2JpgTest, TwoThreadsDecodeAtOnce) {
    kytest::TempDir dir;
    const std::string file = dir.path() + "/grey.jpg";
    std::vector<std::uint8_t> grey(64 * 64);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        // The cast wraps at 256, giving a busy ramp, so mixed-up output is unlikely to look right
        // by chance.
        grey[i] = static_cast<std::uint8_t>(i * 7);
    }
    Raw2Jpg::getInstance().encodeJpeg(file, grey.data(), 64, 64, 64, 95, 8, 8, 7, 1);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::uint8_t> first(64 * 64);
    // The reference is a decoded picture rather than grey itself, because the lossy round trip
    // changes values. Rows of 64 bytes are already a multiple of four, so the bitmap layout adds
    // no padding.
    Raw2Jpg::getInstance().decode(1, jpeg.data(), jpeg.size(), 64, 64, 8, 8, 1, first.data(), first.size(),
                                  true, false);
    bool same[2] = {true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value since the loop changes it while the threads run. jpeg and first
        // are only read, and each thread writes its own element of same, so no lock is needed.
        threads.emplace_back([&, t] {
            std::vector<std::uint8_t> out(64 * 64);
            for (int i = 0; i < 50; ++i) {
                Raw2Jpg::getInstance().decode(1, jpeg.data(), jpeg.size(), 64, 64, 8, 8, 1, out.data(),
                                              out.size(), true, false);
                same[t] = same[t] && out == first;
            }
        });
    }
    // The joins must come before same is read; they make the threads' writes visible here.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}
