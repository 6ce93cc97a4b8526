#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ImageTestSupport.h"
#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ImageFetch.h"
#include "server/ServerImageSource.h"
#include "server/XJpegResultHandler.h"
#include "server/ZubRequester.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/ZubServerProcess.h"

namespace {

using imagetest::ImageSpec;
using kytest::ZubServerProcess;

constexpr const char* kCt = "1.2.392.7.1.1.1";
constexpr const char* kXa = "1.2.392.7.1.1.2";
constexpr const char* kRgb = "1.2.392.7.1.1.3";
constexpr const char* kCt12 = "1.2.392.7.1.1.5";
constexpr const char* kLs = "1.2.392.7.1.1.6";
constexpr const char* kJ2k = "1.2.392.7.1.1.7";

// madeFiles and fillStore both walk this list, so a spec added here is encoded and copied into
// both stores. The images the tests fetch with code 1 or 2 also have a row in fillStore.
std::vector<ImageSpec> storeImages() {
    ImageSpec ct{kCt};
    // The closing numbers are the two sides of the image, bits allocated, bits stored, samples per
    // pixel and frames. So kXa has 32 x 32 pixels of 8 bits in 3 frames, and kRgb has 16 x 24
    // pixels of 3 samples.
    ImageSpec xa{kXa, "1.2.392.7.1.2", "1.2.840.10008.5.1.4.1.1.12.1", "XA", 32, 32, 8, 8, 1, 3};
    ImageSpec rgb{kRgb, "1.2.392.7.1.3", "1.2.840.10008.5.1.4.1.1.7", "OT", 16, 24, 8, 8, 3};
    ImageSpec ct12{kCt12};
    ImageSpec ls{kLs};
    ImageSpec j2k{kJ2k, "1.2.392.7.1.1", "1.2.840.10008.5.1.4.1.1.7", "OT", 32, 32, 8, 8};
    // These images are fetched under the same series UID as kCt, so they get instance numbers of
    // their own. ct12 and ls keep the other defaults of ct; what sets their fetches apart is the
    // compression code.
    ct12.instance = "5";
    ls.instance = "6";
    j2k.instance = "7";
    return {ct, xa, rgb, ct12, ls, j2k};
}

/// The DICOM files of the store, made once.
const kytest::TempDir& madeFiles() {
    // The lambda runs on the first call, so later calls from fillStore and madeJpeg return the
    // same folder without running the encoders again.
    static kytest::TempDir* dir = [] {
        auto* made = new kytest::TempDir;
        for (const ImageSpec& spec : storeImages())
            EXPECT_TRUE(imagetest::makeImage(*made, made->file(spec.sopUid + ".file"), spec));
        // The JPEG 2000 codestream the stand-in serves for kJ2k (compression code 2).
        const std::string pgm = made->file("j2k.pgm");
        // A binary PGM is this text header followed by one byte per pixel. The samples wrap at
        // 256: i = 51 gives 255 and i = 52 gives 260 & 0xFF = 4.
        std::string bytes = "P5\n32 32\n255\n";
        for (int i = 0; i < 32 * 32; ++i)
            bytes += static_cast<char>((i * 5) & 0xFF);
        kytest::writeFile(pgm, bytes);
        // EXPECT is used because the fatal ASSERT macros need a function that returns void, and
        // this lambda returns a pointer.
        EXPECT_EQ(kytest::run({"opj_compress", "-i", pgm, "-o", made->file("j2k.j2k")}).exitCode, 0);
        return made;
    }();
    return *dir;
}

/// Fills a stand-in's store with the files and their compression codes and any-paths.
void fillStore(ZubServerProcess& server) {
    const kytest::TempDir& files = madeFiles();
    // The folders must exist before the files below are written into them.
    kytest::run({"mkdir", "-p", server.dataFolder() + "dicom/sub", server.dataFolder() + "j2k"});
    for (const ImageSpec& spec : storeImages())
        kytest::writeFile(server.dataFolder() + "dicom/sub/" + spec.sopUid + ".dcm",
                          kytest::readFile(files.file(spec.sopUid + ".file")));
    kytest::writeFile(server.dataFolder() + "j2k/" + kJ2k + ".0.j2k",
                      kytest::readFile(files.file("j2k.j2k")));
    // kCt gets no row, and the tests ask for it with code 0. The paths of kXa and kRgb are
    // relative to the dicom folder, which is why they begin with sub/.
    server.seed(std::string("INSERT INTO ImageFile (SOP_Instance_UID, Compression, Any_Path) VALUES ('") +
                kCt12 + "', '1', ''), ('" + kLs + "', '2', ''), ('" + kJ2k + "', '2', ''), ('" + kXa +
                "', '0', 'sub/" + kXa + ".dcm'), ('" + kRgb + "', '0', 'sub/" + kRgb + ".dcm');");
}

/// An 8x8 grey JPEG made by cjpeg.
std::string madeJpeg() {
    const kytest::TempDir& files = madeFiles();
    std::string pgm = "P5\n8 8\n255\n";
    // The largest sample is 63 * 4 = 252, so the ramp fits a byte without a mask.
    for (int i = 0; i < 64; ++i)
        pgm += static_cast<char>(i * 4);
    kytest::writeFile(files.file("x.pgm"), pgm);
    EXPECT_EQ(kytest::run({"cjpeg", "-outfile", files.file("x.jpg"), files.file("x.pgm")}).exitCode, 0);
    return files.file("x.jpg");
}

// Reduces each log line to the value of the first parameter in its body:
// "MfcISAPICommand=getImage&createDate=20200101" becomes "getImage". One entry comes out per log
// line, in log order, so an index into the log is also an index into this list.
std::vector<std::string> functionsCalled(const ZubServerProcess& server) {
    std::vector<std::string> found;
    for (const std::string& line : server.requestLog()) {
        // The body is what follows the last tab. Without a tab rfind gives npos, and npos + 1
        // wraps to 0, which keeps the whole line.
        const std::string body = line.substr(line.rfind('\t') + 1);
        const auto start = body.find('=') + 1;
        // If the first parameter is also the last, find gives npos and substr runs to the end of
        // the body.
        found.push_back(body.substr(start, body.find('&') - start));
    }
    return found;
}

class ImageFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tests compare exception texts, so the English messages have to be loaded before any
        // of them runs.
        util::loadMessageTable("en");
        newServer = new ZubServerProcess({"--version", "1.9.1.0"});
        oldServer = new ZubServerProcess({"--version", "1.9.0.9"});
        fillStore(*newServer);
        fillStore(*oldServer);
    }
    static void TearDownTestSuite() {
        delete newServer;
        delete oldServer;
    }

    /// A study of the image server with one image.
    void SetUp() override { useServer(*newServer); }

    // Points the fixture at one server with a new requester and study, so no state of the earlier
    // requester carries over. Images from image() were built on the raw pointer of the study at
    // that time, so make them after this call.
    void useServer(ZubServerProcess& server) {
        current = &server;
        requester = std::make_unique<ZubRequester>(nullptr);
        requester->setServerUrl(server.url(), "");
        study = std::make_unique<StudyInfo>(kSourceImageServer);
        study->setValue(StudyColumn::StudyIuid, imagetest::kStudyUid);
        study->setValue(StudyColumn::CreateDate, "20200101");
        study->setRequester(requester.get());
    }

    // Builds the record the fetch starts from. The code has to agree with the row in fillStore,
    // for example "1" for kCt12, and the series with the one the file was made with.
    std::unique_ptr<ImageInfo> image(const std::string& sop, const std::string& series,
                                     const std::string& code, int frames = 1) {
        auto made = std::make_unique<ImageInfo>(study.get(), false, 0);
        made->setAttribute(ImageAttribute(0), sop);
        made->setAttribute(ImageAttribute(42), series);
        made->setAttribute(ImageAttribute(4), "0");
        made->setAttribute(ImageAttribute(7), code);
        made->setFrameCount(frames);
        return made;
    }

    // Follows useServer: the path lies in the data folder of the current server. That folder name
    // ends with a slash, so the name is simply appended.
    std::string stored(const std::string& name) const { return current->dataFolder() + name; }

    static const CTagDic* dictionary() { return dicomfix::dictionary(); }

    static ZubServerProcess* newServer;
    static ZubServerProcess* oldServer;
    // Not owned; it points at one of the two servers above, which TearDownTestSuite deletes.
    ZubServerProcess* current = nullptr;
    kytest::TempDir work;
    // Declared before study so that it is destroyed after it, because study is given a raw pointer
    // to it.
    std::unique_ptr<ZubRequester> requester;
    std::unique_ptr<StudyInfo> study;
};

ZubServerProcess* ImageFetchTest::newServer = nullptr;
ZubServerProcess* ImageFetchTest::oldServer = nullptr;

TEST_F(ImageFetchTest, WholeFileAndHeaderAgreeWithDcmdump) {
    for (const char* sop : {kCt, kRgb}) {
        SCOPED_TRACE(sop);
        const std::string series = sop == std::string(kCt) ? "1.2.392.7.1.1" : "1.2.392.7.1.3";
        const std::string file = stored("dicom/sub/" + std::string(sop) + ".dcm");
        auto whole = image(sop, series, "0");
        loadImage(nullptr, dictionary(), nullptr, *whole, kImageDicom, false, false, false, -1);
        ASSERT_NE(whole->getDicom(), nullptr);
        ASSERT_TRUE(whole->hasImage());
        // The pixel fragments are released once decoded: the rest of the file must match.
        std::unique_ptr<SFDicomFile> rest = whole->getDicom()->clone(true);
        // The pixel element is removed from a clone, so the image itself stays whole for the
        // sample comparison below. The dump loses its group 7FE0 lines to match. compare returns a
        // text of differences, so an empty one means agreement.
        rest->removeElement(0x7FE0, 0x0010);
        std::vector<dcmdump::Line> dumped = dcmdump::parse(dcmdump::run(file, {}));
        std::erase_if(dumped, [](const dcmdump::Line& line) { return line.group == 0x7FE0; });
        EXPECT_EQ(dcmdump::compare(*rest, dumped, false), "");
        const int spp = sop == std::string(kCt) ? 1 : 3;
        // The grey image has 32 * 32 = 1024 samples, compared at 16 bits. The colour image has 16
        // * 24 * 3 = 1152, compared at 8 bits.
        const int samples = sop == std::string(kCt) ? 32 * 32 : 16 * 24 * 3;
        EXPECT_EQ(imagetest::samplesOf(*whole->getPixelImage()),
                  imagetest::dcmtkSamples(work, file, "", 0, samples, spp == 1 ? 16 : 8));

        // A second record for the same image, so that nothing loaded by the whole-file fetch can
        // satisfy the header checks.
        auto header = image(sop, series, "0");
        ASSERT_TRUE(loadDicomHeader(nullptr, dictionary(), *header));
        ASSERT_NE(header->getDicom(), nullptr);
        EXPECT_TRUE(header->isRebuiltFromFile());
        EXPECT_FALSE(header->getDicom()->hasPixelData());
        EXPECT_EQ(dcmdump::compare(
                      *header->getDicom(),
                      dcmdump::parse(dcmdump::run(stored("cache/" + std::string(sop) + ".header.dcm"), {})),
                      false),
                  "");
    }
}

TEST_F(ImageFetchTest, RenditionsDecodeAsTheReferenceDecodersDo) {
    // The reference is a suffix put after the SOP UID in the server's cache folder. The "opj" row
    // leaves it empty because its codestream lies in the j2k folder under a fixed name.
    const struct {
        const char* sop;
        const char* code;
        int type;
        const char* reference; ///< the stand-in's file the reference decoder reads
        const char* decoder;   ///< "djpeg", "opj", or a DCMTK decompressor of the DICOM form
        int bits;
    } cases[] = {
        {kCt, "0", kImageFull, ".0.n.jpg", "djpeg", 8},
        {kCt, "0", kImageThumbnail, ".0.s.jpg", "djpeg", 8},
        {kRgb, "0", kImageFull, ".0.n.jpg", "djpeg", 8},
        {kCt12, "1", kImageFull, ".dcmcjpeg.dcm", "dcmdjpeg", 16},
        {kLs, "2", kImageFull, ".dcmcjpls.dcm", "dcmdjpls", 16},
        {kJ2k, "2", kImageFull, "", "opj", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sop) + " " + c.decoder + " type " + std::to_string(c.type));
        const std::string series = c.sop == std::string(kRgb) ? "1.2.392.7.1.3" : "1.2.392.7.1.1";
        auto fetched = image(c.sop, series, c.code);
        loadImage(nullptr, dictionary(), nullptr, *fetched, c.type, false, false, false, -1);
        ASSERT_TRUE(fetched->hasImage());
        ZubImage& ours = *fetched->getPixelImage();
        std::vector<int> expected;
        const std::string decoder = c.decoder;
        // The fetch above comes first, and the reference is then decoded from the server's own
        // copy of the rendition. Comparing with that copy, not with the source file, keeps the
        // loss of JPEG coding out of the result.
        if (decoder == "djpeg")
            expected =
                imagetest::referenceDecode(work, stored("cache/" + std::string(c.sop) + c.reference), false);
        else if (decoder == "opj")
            expected = imagetest::referenceDecode(work, stored("j2k/" + std::string(c.sop) + ".0.j2k"), true);
        else
            expected = imagetest::dcmtkSamples(work, stored("cache/" + std::string(c.sop) + c.reference),
                                               decoder, 0, 32 * 32, c.bits);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(imagetest::samplesOf(ours), expected);
        // The depth follows the rendition, not the stored file: kCt is compared at 16 bits in the
        // whole-file test but comes back with 8 bits here, while kCt12 keeps 16.
        EXPECT_EQ(ours.bitsAllocated(), c.bits);
    }
}

// The same multi-frame fetch takes one getImage request on the older server and getDicomTag
// followed by getDicomRaw on the newer one. The pixels must be the same either way.
TEST_F(ImageFetchTest, MultiFrameDicomFollowsTheServerVersion) {
    for (ZubServerProcess* server : {oldServer, newServer}) {
        useServer(*server);
        const std::size_t before = server->requestLog().size();
        auto xa = image(kXa, "1.2.392.7.1.2", "0", 2);
        loadImage(nullptr, dictionary(), nullptr, *xa, kImageDicom, false, false, false, -1);
        ASSERT_TRUE(xa->hasImage());
        std::vector<std::string> called = functionsCalled(*server);
        // Drops the calls of earlier tests: with 6 lines logged before, entries 0 to 5 go. Version
        // queries are dropped next, since they are not part of the route being checked.
        called.erase(called.begin(), called.begin() + static_cast<long>(before));
        called.erase(std::remove(called.begin(), called.end(), "version"), called.end());
        if (server == oldServer) {
            // This has to be fatal, because the next line calls back() on the log and needs at
            // least one entry.
            ASSERT_EQ(called, std::vector<std::string>{"getImage"});
            EXPECT_NE(server->requestLog().back().find("imageType=D___"), std::string::npos);
        } else {
            EXPECT_EQ(called, (std::vector<std::string>{"getDicomTag", "getDicomRaw"}));
        }
        // Frame 0 is compared: 32 * 32 samples of 8 bits.
        EXPECT_EQ(imagetest::samplesOf(*xa->getPixelImage()),
                  imagetest::dcmtkSamples(work, server->dataFolder() + "dicom/sub/" + kXa + ".dcm", "", 0,
                                          32 * 32, 8));
    }
}

TEST_F(ImageFetchTest, AnyPathRouteNeverLeavesTheDicomFolder) {
    auto rgb = image(kRgb, "1.2.392.7.1.3", "0");
    // Setting this attribute to a path inside the dicom folder is what makes the fetch use
    // getAnyPath, as the last log entry shows.
    rgb->setAttribute(ImageAttribute(33), std::string("sub/") + kRgb + ".dcm");
    loadImage(nullptr, dictionary(), nullptr, *rgb, kImageDicom, false, false, false, -1);
    ASSERT_TRUE(rgb->hasImage());
    EXPECT_EQ(functionsCalled(*current).back(), "getAnyPath");

    // One path climbs out at once, one climbs out after entering a real folder, and one is
    // absolute. In the second, sub/.. is back at the dicom folder and the next .. leaves it. Each
    // path gets a new image, so hasImage cannot be true from an earlier fetch.
    for (const char* path : {"../zubserver.db", "sub/../../zubserver.db", "/etc/passwd"}) {
        SCOPED_TRACE(path);
        auto outside = image(kRgb, "1.2.392.7.1.3", "0");
        outside->setAttribute(ImageAttribute(33), path);
        EXPECT_THROW(
            loadImage(nullptr, dictionary(), nullptr, *outside, kImageDicom, false, false, false, -1),
            ZubReadException);
        EXPECT_FALSE(outside->hasImage());
    }
}

TEST_F(ImageFetchTest, WithoutRequesterTheFetchFailsWith954) {
    // Detaches the requester before the image is made, leaving the fetch no way to reach a server.
    study->setRequester(nullptr);
    auto ct = image(kCt, "1.2.392.7.1.1", "0");
    try {
        loadImage(nullptr, dictionary(), nullptr, *ct, kImageFull, false, false, false, -1);
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        // The try block is there because the message text is checked as well as the type.
        FAIL() << "no exception";
    } catch (const ZubReadException& e) {
        EXPECT_STREQ(e.what(), "get request error(HTTP)");
    }
}

TEST_F(ImageFetchTest, RawValuesThatFailTheirGrammarAreNeverSent) {
    // The first value would add a parameter to the request body and the second would close a
    // quoted SQL value. The unchanged log size shows that both are refused before anything is
    // sent, even a version query.
    for (const char* sop : {"1.2&pid=9", "1.2' OR '1'='1"}) {
        SCOPED_TRACE(sop);
        const std::size_t before = current->requestLog().size();
        auto bad = image(sop, "1.2.392.7.1.1", "0");
        EXPECT_THROW(loadImage(nullptr, dictionary(), nullptr, *bad, kImageFull, false, false, false, -1),
                     ZubReadException);
        EXPECT_EQ(current->requestLog().size(), before);
    }
}

// The first call fills the bitmap. The second has the same arguments and must find that bitmap, so
// the log may not grow.
TEST_F(ImageFetchTest, ThumbnailForAnImageWithABitmapSendsNothing) {
    auto ct = image(kCt, "1.2.392.7.1.1", "0");
    loadImage(nullptr, dictionary(), nullptr, *ct, kImageThumbnail, false, false, false, -1);
    ASSERT_TRUE(ct->hasImage());
    const std::size_t before = current->requestLog().size();
    loadImage(nullptr, dictionary(), nullptr, *ct, kImageThumbnail, false, false, false, -1);
    EXPECT_EQ(current->requestLog().size(), before);
}

TEST_F(ImageFetchTest, XJpegThumbnailDecodesWhatCurlFetches) {
    auto ct = image(kCt, "1.2.392.7.1.1", "0");
    const std::string jpeg = kytest::readFile(madeJpeg());
    kytest::run({"mkdir", "-p", stored("xjpeg")});
    kytest::writeFile(stored("xjpeg/") + kCt + ".jpg", jpeg);
    requestXJpeg(*requester, nullptr, dictionary(), *study, *ct, 80);
    ASSERT_TRUE(ct->hasImage());
    // The JPEG is 8 pixels wide and the stored kCt image is 32, so this width shows that the
    // picture came from the xjpeg folder.
    EXPECT_EQ(ct->getPixelImage()->width(), 8);
    // Fetches the same query with curl to show that the URL works outside the requester. The size
    // 80 passed in appears as matrics=80.
    const std::string url = requester->getUrl() + "?xJpeg&" + xJpegQuery(*requester, *study, *ct, 80);
    EXPECT_NE(url.find("&flag12=0&wlScale=&offset=&matrics=80&imageType=dicom&square=true&outtable=false"),
              std::string::npos);
    const kytest::RunResult curl = kytest::run({"curl", "-s", "-o", work.file("curl.jpg"), url});
    ASSERT_EQ(curl.exitCode, 0);
    EXPECT_EQ(kytest::readFile(work.file("curl.jpg")), jpeg);

    // Replaces the picture with an empty file, which the fetch must report as a size error instead
    // of passing it to the decoder.
    kytest::writeFile(stored("xjpeg/") + kCt + ".jpg", "");
    auto empty = image(kCt, "1.2.392.7.1.1", "0");
    try {
        requestXJpeg(*requester, nullptr, dictionary(), *study, *empty, 80);
        FAIL() << "no exception";
    } catch (const ZubReadException& e) {
        EXPECT_STREQ(e.what(), "invalid jpeg file size");
    }
}

TEST_F(ImageFetchTest, TheInstalledSourceFetchesServerStudiesAndLocalFiles) {
    const std::shared_ptr<ImageSource> before = ImageSource::current();
    ServerImageSource::install();
    // Installing twice must be harmless: the current source still has to be a ServerImageSource
    // afterwards.
    ServerImageSource::install();
    std::shared_ptr<ImageSource> source = ImageSource::current();
    ASSERT_NE(std::dynamic_pointer_cast<ServerImageSource>(source), nullptr);
    auto ct = image(kCt, "1.2.392.7.1.1", "0");
    source->loadImage({.image = *ct, .dictionary = *dictionary(), .imageType = kImageFull});
    EXPECT_TRUE(ct->hasImage());
    std::unique_ptr<SFDicomFile> file = source->fetchImageDicomFile(nullptr, *dictionary(), *ct, 2);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->hasPixelData());
    EXPECT_FALSE(source->isRetrieveFrame(*ct));

    // This study has no requester, so the image can load only from its DICOM path. The same source
    // object serves both kinds of study.
    StudyInfo local(kSourceLocalDatabase);
    ImageInfo localImage(&local, false, 0);
    localImage.setDicomPath(stored("dicom/sub/") + kRgb + ".dcm");
    source->loadImage({.image = localImage, .dictionary = *dictionary(), .imageType = kImageDicom});
    EXPECT_TRUE(localImage.hasImage());
    // The current source is shared by the whole process, so the earlier one is put back for the
    // tests that follow.
    ImageSource::install(before);
}

} // namespace
