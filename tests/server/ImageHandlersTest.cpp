/*
 * Feeds hand-built answers to the image, JPEG frame and file saving handlers without a server, and
 * checks what they leave in the image, the DICOM file or the folder. answerOf frames the records,
 * and parse runs a handler over them in memory and turns an exception into its text, so an empty
 * text means success. The last test reads through a file stream instead, to place a record across
 * the end of the read-ahead.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ImageTestSupport.h"
#include "core/messages/Messages.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "harness/TrickleFile.h"
#include "image/OpacityData.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/FileSaveHandler.h"
#include "server/ImageResultHandler.h"
#include "server/JpegDecode.h"
#include "server/JpegFileResultHandler.h"
#include "support/DicomFixtures.h"
#include "support/RecordBytes.h"

namespace {

// Puts an empty 0x01 record in front of the given records and a single 0x02 byte after them. The
// tests that send an unframed or shortened answer depart from this on purpose.
std::string answerOf(const std::vector<std::string>& records) {
    std::string bytes = kytest::record(0x01, {});
    for (const std::string& r : records)
        bytes += r;
    return bytes + "\x02";
}

/// Parses the answer into the handler; the exception's text, or empty.
std::string parse(ZubHandler& handler, const std::string& answer) {
    MemZubStream stream;
    // The stream is given a pointer and a length, so the answer has to stay alive until parsing
    // ends. A temporary passed by the caller does, as it lives to the end of the full expression.
    stream.attach(answer.data(), answer.size());
    try {
        handler.parse(stream);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

/// A JPEG made by cjpeg from a PNM of the given samples.
std::string makeJpeg(const kytest::TempDir& dir, int width, int height, int samples) {
    // P6 is binary colour with three bytes per pixel and P5 is binary grey with one. Both use the
    // same header of width, height and largest value.
    std::string pnm =
        (samples == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < width * height * samples; ++i)
        pnm += static_cast<char>((i * 3) & 0xFF);
    // The file names are reused by each call, so the JPEG is returned as bytes and not as a path.
    kytest::writeFile(dir.file("in.pnm"), pnm);
    EXPECT_EQ(kytest::run({"cjpeg", "-outfile", dir.file("out.jpg"), dir.file("in.pnm")}).exitCode, 0);
    return kytest::readFile(dir.file("out.jpg"));
}

class ImageHandlersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { util::loadMessageTable("en"); }
    const CTagDic* dictionary() const { return dicomfix::dictionary(); }

    kytest::TempDir dir;
    StudyInfo study{kSourceImageServer};
    // Built from the address of study, so it must stay declared after it.
    ImageInfo image{&study, false, 0};
};

TEST_F(ImageHandlersTest, EmptyAndMalformedRecordsFailWithTheirMessages) {
    // The two 0x07 records are one byte below and one above the 256 bytes that the next test shows
    // to be accepted.
    const struct {
        int mode;
        std::string record;
        const char* message;
    } cases[] = {
        {1, kytest::record(0x05, {}), "invalid jpeg file size"},
        {0, kytest::record(0x11, {}), "invalid DICOM file"},
        {1, kytest::record(0x07, std::string(255, 'x')), "failed to read\n(255 bytes)"},
        {1, kytest::record(0x07, std::string(257, 'x')), "failed to read\n(257 bytes)"},
        {1, kytest::record(0x05, "not a jpeg"), "failed to analyze jpeg"},
        {2, kytest::record(0x05, "not a DICOM file at all"), "DICOM File open error : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ImageResultHandler handler(nullptr, nullptr, dictionary(), &image, c.mode, false, false);
        // rfind with position 0 tests for a prefix, because some messages may continue after the
        // listed text. If nothing was thrown the text is empty, rfind gives npos and the check
        // fails.
        EXPECT_EQ(parse(handler, answerOf({c.record})).rfind(c.message, 0), 0u);
        EXPECT_FALSE(image.hasImage());
    }
}

TEST_F(ImageHandlersTest, LookUpTableAndHeaderOnlyField) {
    // An inverted ramp, so entry 0 holds 255. A missing or identity table would not give that
    // value.
    std::string table;
    for (int i = 0; i < 256; ++i)
        table += static_cast<char>(255 - i);
    ImageResultHandler lut(nullptr, nullptr, dictionary(), &image, 1, false, false);
    EXPECT_EQ(parse(lut, answerOf({kytest::record(0x07, table)})), "");
    ASSERT_NE(image.getLut(), nullptr);
    EXPECT_EQ(image.getLut()->lookup8(0), 255);

    const std::string file = kytest::readFile(dicomfix::corpus().dir.file("mf.dcm"));
    // With this flag set the file is kept as the image's DICOM object, but no bitmap is made from
    // it.
    ImageResultHandler header(nullptr, nullptr, dictionary(), &image, 2, true, false);
    EXPECT_EQ(parse(header, answerOf({kytest::record(0x05, file)})), "");
    ASSERT_NE(image.getDicom(), nullptr);
    EXPECT_FALSE(image.hasImage());
}

TEST_F(ImageHandlersTest, JpegFramesBuildTheEncapsulatedPixelData) {
    for (int samples : {1, 3}) {
        SCOPED_TRACE(samples);
        SFDicomFile target(dictionary());
        // Width 12 and height 10 differ, so swapped Rows (0028,0010) and Columns (0028,0011) would
        // show below.
        const std::string jpeg = makeJpeg(dir, 12, 10, samples);
        JpegFileResultHandler first(nullptr, &target, 1);
        ASSERT_EQ(parse(first, answerOf({kytest::record(0x05, jpeg)})), "");
        EXPECT_EQ(target.getUShort(0x0028, 0x0002), samples);
        EXPECT_EQ(target.getTrimmedString(0x0028, 0x0004), samples == 3 ? "RGB" : "MONOCHROME2");
        EXPECT_EQ(target.getUShort(0x0028, 0x0010), 10);
        EXPECT_EQ(target.getUShort(0x0028, 0x0011), 12);
        EXPECT_EQ(target.getUShort(0x0028, 0x0100), 8);
        EXPECT_EQ(target.getUShort(0x0028, 0x0101), 8);
        // High Bit is Bits Stored minus one, so 8 gives 7.
        EXPECT_EQ(target.getUShort(0x0028, 0x0102), 7);
        // A second frame adds a fragment and leaves the description alone.
        target.setUShort(0x0028, 0x0010, "US", 99);
        JpegFileResultHandler second(nullptr, &target, 1);
        ASSERT_EQ(parse(second, answerOf({kytest::record(0x05, jpeg)})), "");
        const auto* pixels = dynamic_cast<const SFElementOBOW*>(target.getElement(0x7FE0, 0x0010));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->getFragmentCount(), 2u);
        EXPECT_EQ(target.getUShort(0x0028, 0x0010), 99);
    }
}

TEST_F(ImageHandlersTest, StreamKindDecidesCompressionCodeTwo) {
    const std::string jpeg = makeJpeg(dir, 4, 4, 1);
    // The length is given because the bytes contain zeros, which would end a plain C string. The
    // marker FF F7 after FF D8 is the JPEG-LS frame header.
    const std::string ls = std::string("\xFF\xD8\xFF\xF7\x00\x0B\x08\x00\x04\x00\x04\x01\x01\x11\x00", 15);
    // The start and size markers of a bare JPEG 2000 codestream. The next string is the 12-byte
    // signature box that opens a JP2 file. Both must give kind 5 although 6 is passed in.
    const std::string codestream = std::string("\xFF\x4F\xFF\x51", 4);
    const std::string jp2 = std::string("\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12);
    const struct {
        std::string bytes;
        int kind;
    } cases[] = {{ls, 6}, {codestream, 5}, {jp2, 5}, {jpeg, 6}, {"", 6}};
    for (const auto& c : cases)
        EXPECT_EQ(codecKindOfStream(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), 6),
                  c.kind);
    // An ordinary JPEG does not change the kind passed in: 6 stayed 6 in the loop, and 5 stays 5
    // here.
    EXPECT_EQ(codecKindOfStream(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), 5), 5);
}

TEST_F(ImageHandlersTest, FileSaveWritesOneFileOrLeavesTheTargetAlone) {
    const std::string target = dir.file("saved.dcm");
    FileSaveHandler fields(target, false);
    // The empty record in the middle adds nothing and does not end the file, so the two others
    // join to "abcdef".
    EXPECT_EQ(parse(fields, answerOf({kytest::record(0x05, "abc"), kytest::record(0x05, {}),
                                      kytest::record(0x05, "def")})),
              "");
    EXPECT_EQ(kytest::readFile(target), "abcdef");
    // Only the owner may read and write the saved file. The mask drops other mode bits, such as
    // set-user-ID, from the comparison.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // An answer that breaks off leaves the earlier file as it was and no temporary file.
    FileSaveHandler broken(target, false);
    const std::string cut = answerOf({kytest::record(0x05, "123456")});
    // Taking off 4 bytes removes the closing 0x02 and cuts into the record before it, so the
    // handler must report an error.
    EXPECT_NE(parse(broken, cut.substr(0, cut.size() - 4)), "");
    EXPECT_EQ(kytest::readFile(target), "abcdef");
    std::size_t files = 0;
    // Counts names that begin with saved.dcm, so a leftover temporary file named after the target
    // would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().filename().string().rfind("saved.dcm", 0) == 0;
    EXPECT_EQ(files, 1u);

    // With the flag set the answer is written as it comes, without record framing. It also shows
    // that a complete answer replaces an existing target.
    FileSaveHandler raw(target, true);
    EXPECT_EQ(parse(raw, "raw bytes"), "");
    EXPECT_EQ(kytest::readFile(target), "raw bytes");

    // Missing parent folders are reported as an error.
    FileSaveHandler unwritable(dir.file("missing/folder/file"), false);
    EXPECT_NE(parse(unwritable, answerOf({kytest::record(0x05, "abc")})), "");
}

} // namespace

// A record of a downloaded answer that lies across the end of the stream's read-ahead (64 KiB)
// is read whole by its hook: the DICOM header of an image, its display table.
TEST_F(ImageHandlersTest, RecordsAcrossTheReadAheadOfADownloadAreReadWhole) {
    std::string table;
    for (int i = 0; i < 256; ++i)
        table += static_cast<char>(255 - i);
    const std::string file = kytest::readFile(dicomfix::corpus().dir.file("mf.dcm"));
    struct Case {
        const char* name;
        // 0x06 carries the DICOM header here and 0x07 the table. filled is a plain function
        // pointer, which the lambdas convert to because they capture nothing.
        int mode;
        std::string record;
        bool (*filled)(const ImageInfo&);
    } const cases[] = {
        {"header", 2, kytest::record(0x06, file), [](const ImageInfo& i) { return i.getDicom() != nullptr; }},
        {"display table", 1, kytest::record(0x07, table),
         [](const ImageInfo& i) { return i.getLut() != nullptr; }},
    };
    constexpr std::size_t kReadAhead = 65536;
    for (const Case& c : cases) {
        // Empty rows up to a little before the end of the read-ahead, then the record.
        std::string rows = kytest::record(0x01, {});
        // The loop adds 4 bytes at a time and stops between 65436 and 65439, so the record begins
        // at most 100 bytes before the limit of 65536. The 256-byte table therefore has to end
        // beyond it.
        while (rows.size() < kReadAhead - 100)
            rows += std::string("\x03\x00\x04\x00", 4);
        const std::string answer = rows + c.record + "\x02";
        // The loop already puts the start of the record before the limit. This confirms that its
        // end lies past it, without which the case would prove nothing.
        ASSERT_GT(rows.size() + c.record.size(), kReadAhead) << c.name;
        // Each case has its own image, so a header or table from the case before cannot satisfy
        // the check.
        StudyInfo owner{kSourceImageServer};
        ImageInfo target{&owner, false, 0};
        ImageResultHandler handler(nullptr, nullptr, dictionary(), &target, c.mode, true, false);
        fuzzharness::TrickleFile download(answer, answer.size());
        // The stream works on a pointer to download, which is declared first and so outlives it.
        FileZubStream stream(&download, false, false);
        EXPECT_NO_THROW(handler.parse(stream)) << c.name;
        EXPECT_TRUE(c.filled(target)) << c.name;
    }
}
