// WADO-URI thumbnails from Orthanc: Orthanc refuses the URL-encoded content type the client
// sends; its JPEG for the same image, got by curl, decodes in the client as djpeg decodes it.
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
#include "support/DicomWebStub.h"

namespace {

/// The pixels of a binary PGM ("P5", 8 bits).
struct Pgm {
    int width = 0;
    int height = 0;
    std::string pixels;
};

Pgm readPgm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    Pgm pgm;
    in >> magic >> pgm.width >> pgm.height >> maximum;
    in.get();
    pgm.pixels.assign(std::istreambuf_iterator<char>(in), {});
    if (magic != "P5" || maximum != 255 ||
        pgm.pixels.size() != static_cast<std::size_t>(pgm.width * pgm.height))
        throw std::runtime_error("not an 8-bit PGM: " + magic);
    return pgm;
}

} // namespace

TEST(DicomWebOrthancThumbnailTest, WadoUriJpegDecodesAsDjpegDoes) {
    util::loadMessageTable("en");
    nettest::WebCorpus* corpus = nettest::webCorpus();
    ASSERT_NE(corpus, nullptr) << "Orthanc with its DICOMweb plugin and DCMTK are needed";
    ASSERT_TRUE(kytest::haveProgram("djpeg"));
    kytest::DicomWebStub stub;
    for (const char* kind : {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.4.50"}) {
        const nettest::WebInstance& instance = corpus->find(kind);
        StudyInfo study(kSourceDicomWeb);
        study.setValue(StudyColumn::StudyIuid, instance.studyUid);
        ImageInfo image(&study, false, 0);
        image.setAttribute(ImageAttribute::SeriesInstanceUid, instance.seriesUid);
        image.setAttribute(ImageAttribute::SopInstanceUid, instance.sopUid);
        nettest::TrafficLogs logs(false);

        // Orthanc refuses the encoded content type the client sends ("image%2Fjpeg": 400).
        const auto orthanc =
            nettest::settings("[DICOMWEB:1]\nWADOURI=" + corpus->wadoUriUrl() +
                              "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=1\nRETRIEVE_THUMBNAIL_SIZE=16\n");
        DicomWeb direct(true, 1);
        direct.load(nullptr, *orthanc);
        ASSERT_TRUE(direct.canWadoThumbnail(&image));
        EXPECT_THROW(direct.retrieveThumbnail(&image, logs.log.get()), ZubReadException);
        EXPECT_NE(logs.mainText().find("ErrCode=[400]"), std::string::npos);

        // Orthanc's JPEG, as curl gets it with the content type written plainly, served under the
        // client's URL.
        const std::string plain = corpus->wadoUriUrl() + "?requestType=WADO&studyUID=" + instance.studyUid +
                                  "&seriesUID=" + instance.seriesUid + "&objectUID=" + instance.sopUid +
                                  "&contentType=image/jpeg";
        const kytest::RunResult body = kytest::run({"curl", "-s", "-f", plain});
        ASSERT_EQ(body.exitCode, 0) << plain;
        kytest::DicomWebStub::Answer jpeg;
        jpeg.headers = {{"Content-Type", "image/jpeg"}};
        jpeg.body = body.out;
        stub.route("/wado", jpeg);
        const auto local =
            nettest::settings("[DICOMWEB:1]\nWADOURI=" + stub.url("/wado") +
                              "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=1\nRETRIEVE_THUMBNAIL_SIZE=16\n");
        DicomWeb server(true, 1);
        server.load(nullptr, *local);
        server.retrieveThumbnail(&image, logs.log.get());
        ZubImage* decoded = image.getPixelImage();
        ASSERT_NE(decoded, nullptr) << kind;
        EXPECT_EQ(stub.requests().back().path, "/wado" + server.getWadoUriClient()->makeUrl(image, 16).substr(
                                                             server.getWadoUriClient()->getBaseUrl().size()));

        const kytest::RunResult pnm = kytest::run({"djpeg", "-pnm"}, body.out);
        ASSERT_EQ(pnm.exitCode, 0) << pnm.err;
        const Pgm reference = readPgm(pnm.out);
        ASSERT_EQ(decoded->width(), reference.width) << kind;
        ASSERT_EQ(decoded->height(), reference.height) << kind;
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x)
                ASSERT_EQ(decoded->pixelValue(x, y, 0),
                          static_cast<unsigned char>(
                              reference.pixels[static_cast<std::size_t>(y * reference.width + x)]))
                    << kind << " at " << x << "," << y;
    }
}
