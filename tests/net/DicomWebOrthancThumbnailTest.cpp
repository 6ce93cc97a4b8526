// WADO-URI thumbnails from Orthanc: the client's request is one Orthanc answers, and its JPEG
// decodes in the client as djpeg decodes the same answer got by curl.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "image/ZubImage.h"
#include "net/DicomWeb.h"
#include "net/DicomWebCorpus.h"
#include "net/DicomWebTestSupport.h"
#include "net/WADOURIClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

/// The pixels of a binary PGM ("P5", 8 bits).
struct Pgm {
    int width = 0;
    int height = 0;
    // One byte per pixel, row after row: pixel (x, y) is at y * width + x.
    std::string pixels;
};

// Reads a header such as "P5 16 16 255" and then takes the rest as pixels. A colour image (P6),
// another maximum or a wrong byte count throws, so a bad reference can't be compared by accident.
Pgm readPgm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    Pgm pgm;
    in >> magic >> pgm.width >> pgm.height >> maximum;
    // Exactly one whitespace byte separates the maximum from the pixels. Skipping whitespace in
    // general would also swallow leading pixels with values such as 10 or 32.
    in.get();
    // istreambuf_iterator reads raw bytes; a formatted read would drop pixels that look like
    // whitespace.
    pgm.pixels.assign(std::istreambuf_iterator<char>(in), {});
    // For 16 by 16 the remainder must be exactly 256 bytes, neither truncated nor with anything
    // after it.
    if (magic != "P5" || maximum != 255 ||
        pgm.pixels.size() != static_cast<std::size_t>(pgm.width * pgm.height))
        throw std::runtime_error("not an 8-bit PGM: " + magic);
    return pgm;
}

} // namespace

TEST(DicomWebOrthancThumbnailTest, WadoUriJpegComesFromOrthancAndDecodesAsDjpegDoes) {
    util::loadMessageTable("en");
    nettest::WebCorpus* corpus = nettest::webCorpus();
    ASSERT_NE(corpus, nullptr) << "Orthanc with its DICOMweb plugin and DCMTK are needed";
    ASSERT_TRUE(kytest::haveProgram("djpeg"));
    // WADOURI is the sole address given, so the thumbnail can't come by another service. The size
    // of 16 has to agree with the 16 passed to makeUrl below, or the logged URL would not match.
    const auto local = nettest::settings("[DICOMWEB:1]\nWADOURI=" + corpus->wadoUriUrl() +
                                         "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=1\nRETRIEVE_THUMBNAIL_SIZE=16\n");
    DicomWeb server(true, 1);
    server.load(nullptr, *local);
    // One uncompressed image that Orthanc has to render as JPEG, and one already stored as JPEG
    // baseline.
    for (const char* kind : {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.4.50"}) {
        const nettest::WebInstance& instance = corpus->find(kind);
        StudyInfo study(kSourceDicomWeb);
        study.setValue(StudyColumn::StudyIuid, instance.studyUid);
        ImageInfo image(&study, false, 0);
        image.setAttribute(ImageAttribute::SeriesInstanceUid, instance.seriesUid);
        image.setAttribute(ImageAttribute::SopInstanceUid, instance.sopUid);
        // A new log for each round, so the search for the request can't match a line from the
        // previous kind.
        nettest::TrafficLogs logs(false);
        ASSERT_TRUE(server.canWadoThumbnail(&image));
        const std::string url = server.getWadoUriClient()->makeUrl(image, 16);
        // retrieveThumbnail reports failure by throwing, unlike retrieveImage with its bool
        // result.
        ASSERT_NO_THROW(server.retrieveThumbnail(&image, logs.log.get())) << logs.mainText();
        EXPECT_NE(logs.mainText().find("req=[" + url + "]"), std::string::npos) << logs.mainText();
        ZubImage* decoded = image.getPixelImage();
        ASSERT_NE(decoded, nullptr) << kind;

        // Orthanc's JPEG for the same URL, as curl gets it and djpeg decodes it.
        const kytest::RunResult body = kytest::run({"curl", "-s", "-f", url});
        ASSERT_EQ(body.exitCode, 0) << url;
        // djpeg writes a PGM for a grey JPEG and a PPM for a colour one; readPgm refuses the
        // latter.
        const kytest::RunResult pnm = kytest::run({"djpeg", "-pnm"}, body.out);
        ASSERT_EQ(pnm.exitCode, 0) << pnm.err;
        const Pgm reference = readPgm(pnm.out);
        // The sizes are checked first, so the loops stay within both images.
        ASSERT_EQ(decoded->width(), reference.width) << kind;
        ASSERT_EQ(decoded->height(), reference.height) << kind;
        // The reference bytes are char, which may be signed; the cast makes 200 compare as 200 and
        // not as -56.
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x)
                ASSERT_EQ(decoded->pixelValue(x, y, 0),
                          static_cast<unsigned char>(
                              reference.pixels[static_cast<std::size_t>(y * reference.width + x)]))
                    << kind << " at " << x << "," << y;
    }

    // An instance Orthanc does not hold: the refusal throws, and the log names the URL and why.
    StudyInfo study(kSourceDicomWeb);
    // The study and the series exist on the server and only the instance UID is unknown, so the
    // 404 is about the instance.
    study.setValue(StudyColumn::StudyIuid, nettest::WebCorpus::kStudy1);
    ImageInfo missing(&study, false, 0);
    missing.setAttribute(ImageAttribute::SeriesInstanceUid, corpus->instances().front().seriesUid);
    missing.setAttribute(ImageAttribute::SopInstanceUid, "2.25.4242999");
    nettest::TrafficLogs logs(false);
    EXPECT_THROW(server.retrieveThumbnail(&missing, logs.log.get()), ZubReadException);
    EXPECT_NE(logs.mainText().find("req=[" + server.getWadoUriClient()->makeUrl(missing, 16) + "]"),
              std::string::npos)
        << logs.mainText();
    EXPECT_NE(logs.mainText().find("ErrCode=[404]"), std::string::npos) << logs.mainText();
}
