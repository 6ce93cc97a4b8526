/*
 * Checks how getDicomFile builds or fetches a DICOM file and how saveImageFile writes one to disk.
 * One server holds three images of three frames each, fetched with compression codes 0, 1 and 2. A
 * file assembled from frames is saved and decoded with DCMTK, then compared frame by frame with
 * the server's own renditions, and the request log shows which calls were made. The server and its
 * log are shared by the suite, so tests count requests from a remembered position and undo changes
 * that would disturb others.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ImageTestSupport.h"
#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/ZubStream.h"
#include "core/transfer/FileTransfer.h"
#include "dicom/SFDicomFile.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ImageFetch.h"
#include "server/ImageFileRetrieval.h"
#include "server/ZubRequester.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/ZubServerProcess.h"

namespace {

using imagetest::ImageSpec;
using kytest::ZubServerProcess;

constexpr const char* kMulti = "1.2.392.7.1.1.11";
constexpr const char* kMulti12 = "1.2.392.7.1.1.12";
constexpr const char* kMultiLs = "1.2.392.7.1.1.13";

// Gives the text of a standard exception, or an empty string if nothing was thrown. A test that
// expects a message therefore also fails when the call succeeds.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class ImageFileRetrievalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::loadMessageTable("en");
        server = new ZubServerProcess({"--version", "1.9.1.0"});
        kytest::run({"mkdir", "-p", server->dataFolder() + "dicom"});
        // A scratch folder for making the images, removed when this function ends. The finished
        // files go straight into the server's data folder.
        kytest::TempDir made;
        // Three frames each: 8-bit (code 0), 12 of 16 bits (code 1), 12 of 16 bits as JPEG-LS (2).
        ImageSpec eight{kMulti, "1.2.392.7.1.1", "1.2.840.10008.5.1.4.1.1.7", "OT", 16, 16, 8, 8, 1, 3};
        ImageSpec twelve{kMulti12, "1.2.392.7.1.1", "1.2.840.10008.5.1.4.1.1.7", "OT", 16, 16, 16, 12, 1, 3};
        // A copy of the 12-bit spec under another UID, so the two differ only in the compression
        // code seeded below.
        ImageSpec ls = twelve;
        ls.sopUid = kMultiLs;
        for (const ImageSpec& spec : {eight, twelve, ls})
            EXPECT_TRUE(
                imagetest::makeImage(made, server->dataFolder() + "dicom/" + spec.sopUid + ".dcm", spec));
        // kMulti gets no row, and the tests ask for it with code 0.
        server->seed(std::string("INSERT INTO ImageFile (SOP_Instance_UID, Compression) VALUES ('") +
                     kMulti12 + "', '1'), ('" + kMultiLs + "', '2');");
    }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override {
        requester.setServerUrl(server->url(), "");
        study.setValue(StudyColumn::StudyIuid, imagetest::kStudyUid);
        study.setValue(StudyColumn::CreateDate, "20200101");
        study.setRequester(&requester);
    }

    // The series is fixed because the three stored images share it. The code must be the one
    // seeded for the UID.
    std::unique_ptr<ImageInfo> image(const std::string& sop, const std::string& code, int frames) {
        auto made = std::make_unique<ImageInfo>(&study, false, 0);
        made->setAttribute(ImageAttribute(0), sop);
        made->setAttribute(ImageAttribute(42), "1.2.392.7.1.1");
        made->setAttribute(ImageAttribute(4), "0");
        made->setAttribute(ImageAttribute(7), code);
        made->setFrameCount(frames);
        return made;
    }

    std::vector<std::string> newRequests(std::size_t from) const {
        // Kept in a local so that begin() and end() below belong to the same vector.
        std::vector<std::string> log = server->requestLog();
        std::vector<std::string> sent(log.begin() + static_cast<long>(from), log.end());
        std::erase_if(sent, [](const std::string& line) {
            return line.find("MfcISAPICommand=version") != std::string::npos;
        });
        return sent;
    }

    static const CTagDic* dictionary() { return dicomfix::dictionary(); }

    static ZubServerProcess* server;
    kytest::TempDir work;
    // Declared before study, so it outlives the raw pointer that SetUp hands to it.
    ZubRequester requester{nullptr};
    StudyInfo study{kSourceImageServer};
};

ZubServerProcess* ImageFileRetrievalTest::server = nullptr;

TEST_F(ImageFileRetrievalTest, FramesAssembleIntoAFileDcmtkReadsAndDecodes) {
    // The transfer syntax must suit the frames: baseline JPEG (.50) holds 8-bit samples, 12-bit
    // JPEG needs the extended process (.51), and JPEG-LS lossless has its own UID (.80).
    const struct {
        const char* sop;
        const char* code;
        const char* syntax;
        const char* decompressor;
        int bits;
    } cases[] = {
        {kMulti, "0", "1.2.840.10008.1.2.4.50", "dcmdjpeg", 8},
        {kMulti12, "1", "1.2.840.10008.1.2.4.51", "dcmdjpeg", 16},
        {kMultiLs, "2", "1.2.840.10008.1.2.4.80", "dcmdjpls", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sop);
        const std::size_t before = server->requestLog().size();
        auto multi = image(c.sop, c.code, 3);
        std::unique_ptr<SFDicomFile> file = getDicomFile(nullptr, dictionary(), *multi, kDicomFromJpegFrames);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->getTransferSyntaxUID(), c.syntax);
        const std::vector<std::string> sent = newRequests(before);
        // One getDicomTag request for the header plus one getImage for each of the 3 frames. The
        // check is fatal because the loop below reads sent[1] to sent[3].
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_NE(sent[0].find("getDicomTag"), std::string::npos);
        // Positions count from 0, so frame i is asked for in request i + 1, after the header
        // request.
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string& body = sent[i + 1];
            EXPECT_NE(body.find("MfcISAPICommand=getImage&createDate=20200101&studyIUID="), std::string::npos)
                << body;
            EXPECT_NE(body.find("&position=" + std::to_string(i) + "&imageType=N&discNo="), std::string::npos)
                << body;
        }
        const std::string path = work.file(std::string(c.sop) + ".dcm");
        ASSERT_TRUE(file->save(path, false));
        const kytest::RunResult dumped = kytest::run({"dcmdump", "-q", path});
        EXPECT_EQ(dumped.exitCode, 0);
        EXPECT_EQ(dumped.err, "");
        // Each frame decodes by DCMTK to what DCMTK makes of the stand-in's rendition.
        const std::string cache = server->dataFolder() + "cache/";
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            // Each frame has 16 * 16 = 256 samples.
            std::vector<int> ours = imagetest::dcmtkSamples(work, path, c.decompressor, frame, 256, c.bits);
            std::vector<int> reference;
            // For code 0 the server's cache has one JPEG per frame, with the frame number in its
            // name. For codes 1 and 2 it is one DICOM file with all the frames, so the frame
            // number goes to the decoder instead.
            if (c.code == std::string("0"))
                reference = imagetest::referenceDecode(
                    work, cache + c.sop + "." + std::to_string(frame) + ".n.jpg", false);
            else
                reference = imagetest::dcmtkSamples(
                    work, cache + c.sop + (c.code == std::string("1") ? ".dcmcjpeg.dcm" : ".dcmcjpls.dcm"),
                    c.decompressor, frame, 256, c.bits);
            // Two empty lists would compare equal, so a decoder that produced nothing has to fail
            // here.
            ASSERT_FALSE(ours.empty());
            EXPECT_EQ(ours, reference);
        }
    }
}

TEST_F(ImageFileRetrievalTest, AMissingFrameIsAnErrorNotAShortFile) {
    kytest::run({"mkdir", "-p", server->dataFolder() + "refuse"});
    // This empty marker makes the server refuse position 1, the second of three frames. The result
    // must be null and not a file with two frames.
    kytest::writeFile(server->dataFolder() + "refuse/" + kMulti + ".1", "");
    auto multi = image(kMulti, "0", 3);
    EXPECT_EQ(getDicomFile(nullptr, dictionary(), *multi, kDicomFromJpegFrames), nullptr);
    // The server is shared, so a marker left behind would also break the other tests that fetch
    // the frames of kMulti. The check above is not fatal, so this line is reached even when it
    // fails.
    std::remove((server->dataFolder() + "refuse/" + kMulti + ".1").c_str());
}

TEST_F(ImageFileRetrievalTest, HeaderAndWholeFile) {
    auto multi = image(kMulti, "0", 3);
    std::unique_ptr<SFDicomFile> header = getDicomFile(nullptr, dictionary(), *multi, kDicomHeaderOnly);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->hasPixelData());
    std::unique_ptr<SFDicomFile> whole = getDicomFile(nullptr, dictionary(), *multi, kDicomWholeFile);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->hasPixelData());
    EXPECT_NE(server->requestLog().back().find("imageType=D"), std::string::npos);
    // A UID the server does not hold gives a null pointer, not an exception.
    auto unknown = image("1.2.9", "0", 1);
    EXPECT_EQ(getDicomFile(nullptr, dictionary(), *unknown, kDicomWholeFile), nullptr);
}

TEST_F(ImageFileRetrievalTest, SaveImageFileCopiesLocalFilesWithoutReplacingAny) {
    StudyInfo local(kSourceLocalDatabase);
    ImageInfo image(&local, false, 0);
    const std::string dicom = work.file("a.dcm");
    // These bytes are not a DICOM file, so the test passes only if the file is copied without
    // being parsed.
    kytest::writeFile(dicom, "dicom bytes");
    // The annotation file is found from the DICOM path and the attribute set below: a.dcm with "3"
    // gives a.3.at5.
    kytest::writeFile(work.file("a.3.at5"), "[annotation]\n");
    image.setDicomPath(dicom);
    image.setAttribute(ImageAttribute(4), "3");
    saveImageFile(nullptr, image, kImageAnnotation, work.file("copy.at5"));
    EXPECT_EQ(kytest::readFile(work.file("copy.at5")), "[annotation]\n");
    saveImageFile(nullptr, image, kImageDicom, work.file("copy.dcm"));
    EXPECT_EQ(kytest::readFile(work.file("copy.dcm")), "dicom bytes");

    // An existing target must raise an error and keep its content.
    kytest::writeFile(work.file("existing.dcm"), "keep me");
    EXPECT_THROW(saveImageFile(nullptr, image, kImageDicom, work.file("existing.dcm")),
                 FileUtil::FileException);
    EXPECT_EQ(kytest::readFile(work.file("existing.dcm")), "keep me");

    // Here the source is missing and the target is new, so the failure has to come from reading.
    image.setDicomPath(work.file("gone.dcm"));
    EXPECT_EQ(failureOf([&] { saveImageFile(nullptr, image, kImageDicom, work.file("other.dcm")); }),
              "failed to read DICOM file");
}

TEST_F(ImageFileRetrievalTest, SaveImageFileFromTheServerAndItsFailures) {
    auto multi = image(kMulti, "0", 3);
    saveImageFile(nullptr, *multi, kImageDicom, work.file("server.dcm"));
    // The saved file must equal the stored one byte for byte, so nothing may be decoded or
    // rewritten on the way.
    EXPECT_EQ(kytest::readFile(work.file("server.dcm")),
              kytest::readFile(server->dataFolder() + "dicom/" + kMulti + ".dcm"));

    // The image was made while the requester was still set. The failure shows that the requester
    // is looked up through the study at the time of the call.
    study.setRequester(nullptr);
    EXPECT_EQ(failureOf([&] { saveImageFile(nullptr, *multi, kImageDicom, work.file("none.dcm")); }),
              "get request error(HTTP)");
    // A study of this source type with nothing else set fails with its own message, not with the
    // request error above.
    StudyInfo web(kSourceDicomWeb);
    ImageInfo webImage(&web, false, 0);
    EXPECT_EQ(failureOf([&] { saveImageFile(nullptr, webImage, kImageDicom, work.file("none.dcm")); }),
              "DicomWeb is empty");
}

} // namespace
