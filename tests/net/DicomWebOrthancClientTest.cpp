// The DICOMweb clients against Orthanc with its DICOMweb plugin: study search, series and
// instances, whole instances, frames, metadata and WADO-URI thumbnails, each checked against
// what curl, Python's json, cmp, dcmdump and djpeg make of the same answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "net/DicomWeb.h"
#include "net/DicomWebCorpus.h"
#include "net/DicomWebTestSupport.h"
#include "net/QIDOClient.h"
#include "net/WADORSClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"

namespace {

using nettest::WebCorpus;

// The cast drops const without copying, so the reference is to the fixture's own dictionary
// object. A write through it would change the dictionary that other users of that object read.
CTagDic& dictionary() {
    return const_cast<CTagDic&>(*dicomfix::dictionary());
}
using nettest::WebInstance;

// googletest builds a new fixture object for each test, so the client, the logs and the records
// start fresh every time. The corpus and its Orthanc are shared by the whole program: what one
// test uploads stays visible to the tests that run after it.
class OrthancClients : public ::testing::Test {
protected:
    // A fatal failure here ends SetUp, and googletest then skips the test body. The tests
    // therefore use corpus and server without checking them again.
    void SetUp() override {
        corpus = nettest::webCorpus();
        ASSERT_NE(corpus, nullptr) << "Orthanc with its DICOMweb plugin and DCMTK are needed";
        // QIDORS and WADOURL get the same base because the plugin serves search and retrieval
        // under one root; only WADO-URI has its own path. QIDOLABEL is the text that the study
        // search later expects in the ServerName column.
        const auto local = nettest::settings(
            "[DICOMWEB:1]\nQUERY=true\nQIDORS=" + corpus->qidoUrl() + "\nWADOURL=" + corpus->qidoUrl() +
            "\nWADOURI=" + corpus->wadoUriUrl() + "\nQIDOLABEL=Orthanc\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=1\n");
        // The number 1 goes with the section [DICOMWEB:1] written above.
        server = std::make_unique<DicomWeb>(true, 1);
        server->load(nullptr, *local);
    }

    /// A record of the corpus instance under a DICOMweb study.
    std::unique_ptr<ImageInfo> record(const WebInstance& instance, int frame = 0) {
        // The image record gets only a plain pointer to its study, so the study must outlive it.
        // The fixture keeps the study, and the caller owns just the returned image.
        auto study = std::make_unique<StudyInfo>(kSourceDicomWeb);
        study->setValue(StudyColumn::StudyIuid, instance.studyUid);
        auto image = std::make_unique<ImageInfo>(study.get(), false, 0);
        image->setAttribute(ImageAttribute::SeriesInstanceUid, instance.seriesUid);
        image->setAttribute(ImageAttribute::SopInstanceUid, instance.sopUid);
        // Frames are counted from 0 here: the three-frame instance is asked for as 0, 1 and 2, the
        // same numbers that corpusPixel takes.
        image->setAttribute(ImageAttribute::FrameNumber, std::to_string(frame));
        image->setFrameCount(instance.frames);
        // As the image server gives it: the instance comes in its stored syntax.
        image->setAttribute(ImageAttribute::TransferSyntaxUid, instance.transferSyntax);
        // Moving the unique_ptr leaves the study at its address, so the pointer inside the image
        // stays valid, also when the vector grows. The images are locals of the test body and go
        // before this list does.
        studies.push_back(std::move(study));
        return image;
    }

    // Not owned: it points to the corpus that the whole test program shares.
    WebCorpus* corpus = nullptr;
    std::unique_ptr<DicomWeb> server;
    // Owners of the studies that record() makes, held until the fixture is destroyed.
    std::vector<std::unique_ptr<StudyInfo>> studies;
    nettest::TrafficLogs logs{true};
};

/// Python's reading of the QIDO body that curl gets: per study its first values, the three
/// name groups and the joined modalities.
nlohmann::json pythonRows(const std::string& url) {
    // With -f an HTTP error gives a failing exit code and no error page, so such a page can't be
    // taken for study rows. The Accept header asks for the JSON form that the script parses.
    const kytest::RunResult body =
        kytest::run({"curl", "-s", "-f", "-H", "Accept: application/dicom+json", url});
    // Absent tags and empty values become '' to match the client's empty columns, and str() turns
    // numeric counts into text. For modalities CT and MR, 'mod' is the first value "CT" and 'mods'
    // is "CT,MR".
    const std::string script = R"(import json, sys
rows = []
for s in json.loads(sys.stdin.buffer.read()):
    first = lambda tag: str(s[tag]['Value'][0]) if tag in s and s[tag].get('Value') else ''
    name = s.get('00100010', {}).get('Value', [{}])[0]
    rows.append({'uid': first('0020000D'), 'pid': first('00100020'), 'date': first('00080020'),
                 'acc': first('00080050'), 'mod': first('00080061'),
                 'mods': ','.join(s.get('00080061', {}).get('Value', [])),
                 'alpha': name.get('Alphabetic', ''), 'ideo': name.get('Ideographic', ''),
                 'phon': name.get('Phonetic', ''), 'series': first('00201206'), 'images': first('00201208')})
print(json.dumps(rows)))";
    return nlohmann::json::parse(kytest::runPython(script, body.out).out);
}

} // namespace

// The client's columns are compared with an independent reading of the same query. Rows are paired
// by index, so this also requires the client to keep the order in which the server lists the
// studies.
TEST_F(OrthancClients, StudySearchReadsWhatPythonReadsFromTheSameBody) {
    StudyInfoList found(true);
    ASSERT_TRUE(server->searchStudy(nullptr, found, "00100020=PJ*", logs.log.get(), 0));
    const nlohmann::json rows = pythonRows(server->getQidoClient()->makeStudiesUrl("00100020=PJ*", 0, 0));
    // This must be fatal, since the loop below indexes rows by the position in found.
    ASSERT_EQ(found.size(), rows.size());
    // PJ1 and PJ2 match the wildcard. The extra study that another test uploads to the same
    // Orthanc has patient ID TS1, so the count is 2 whatever order the tests run in.
    ASSERT_EQ(found.size(), 2u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const StudyInfo& study = *found[i];
        const nlohmann::json& row = rows[i];
        EXPECT_EQ(study.getValue(StudyColumn::StudyIuid), row["uid"]);
        EXPECT_EQ(study.getValue(StudyColumn::PatientId), row["pid"]);
        EXPECT_EQ(study.getValue(StudyColumn::StudyDateReceived), row["date"]);
        EXPECT_EQ(study.getValue(StudyColumn::AccessionNo), row["acc"]);
        EXPECT_EQ(study.getValue(StudyColumn::ModalityReceived), row["mod"]);
        EXPECT_EQ(study.getValue(StudyColumn::ModalitiesInStudy), row["mods"]);
        EXPECT_EQ(study.getValue(StudyColumn::Alphabet), row["alpha"]);
        EXPECT_EQ(study.getValue(StudyColumn::Name), row["ideo"]);
        EXPECT_EQ(study.getValue(StudyColumn::Kana), row["phon"]);
        EXPECT_EQ(study.getValue(StudyColumn::SeriesCount), row["series"]);
        EXPECT_EQ(study.getValue(StudyColumn::ServerName), "Orthanc");
    }
    // Looked up by UID because the order of the server's answer is not fixed by the query.
    const auto first = std::find_if(found.begin(), found.end(), [](const StudyInfo* s) {
        return s->getValue(StudyColumn::StudyIuid) == WebCorpus::kStudy1;
    });
    ASSERT_NE(first, found.end());
    EXPECT_EQ((*first)->getValue(StudyColumn::Alphabet), "YAMADA^TARO");
    // UTF-8 bytes written as escapes, so the expected value does not depend on how the compiler
    // reads the source file's encoding.
    EXPECT_EQ((*first)->getValue(StudyColumn::Name), "\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e");
    EXPECT_EQ((*first)->getValue(StudyColumn::ModalitiesInStudy), "CT,MR");
    // This counts instances, not frames: four CT and three MR. The three-frame image counts once
    // here, while the series test below gets nine records from the same study.
    EXPECT_EQ((*first)->getValue(StudyColumn::ImageCount), "7");
}

// Loads the children of study 1 and walks them, checking that each image record carries the UID of
// the series it hangs under and has an instance UID of its own.
TEST_F(OrthancClients, SeriesAndInstancesOfAStudyWithTheirFrames) {
    StudyInfo study(kSourceDicomWeb);
    study.setValue(StudyColumn::StudyIuid, WebCorpus::kStudy1);
    study.setDicomWeb(server.get());
    ASSERT_TRUE(server->loadSeries(&study, logs.log.get(), false));
    ASSERT_EQ(study.getChildCount(), 2);
    int records = 0;
    int multiFrameSeries = 0;
    for (unsigned s = 0; s < study.getChildCount(); ++s) {
        const auto* series = static_cast<SeriesInfo*>(study.getChild(s));
        // A multi-frame instance adds one record per frame, so this sum exceeds the number of
        // stored instances.
        records += series->getImageCount();
        multiFrameSeries += series->isDeclaredMultiFrame() ? 1 : 0;
        for (int i = 0; i < series->getImageCount(); ++i) {
            const ImageInfo* image = series->getImage(static_cast<unsigned>(i));
            EXPECT_EQ(image->getAttribute(ImageAttribute::SeriesInstanceUid),
                      series->getValue(SeriesColumn::SeriesIuid));
            EXPECT_FALSE(image->getAttribute(ImageAttribute::SopInstanceUid).empty());
        }
    }
    // Four CT images, two MR images and the three frames of the three-frame image.
    EXPECT_EQ(records, 9);
    // Only the MR series holds the three-frame image; the CT series must not be marked.
    EXPECT_EQ(multiFrameSeries, 1);
}

// Each corpus instance is fetched twice: once to disk, compared byte for byte with the upload, and
// once into memory, compared element by element with dcmdump's reading of the uploaded file.
TEST_F(OrthancClients, SavedInstanceIsTheUploadedFileAndReadsAsDcmdumpDoes) {
    for (const WebInstance& instance : corpus->instances()) {
        const auto image = record(instance);
        // The name is the same for every instance, so each save has to replace the previous file
        // completely; anything left over would make cmp fail.
        const std::string saved = logs.dir.file("saved.dcm");
        server->saveDicomFile(image.get(), logs.log.get(), saved);
        EXPECT_EQ(kytest::run({"cmp", saved, instance.file}).exitCode, 0) << instance.file;
        // Kept privately; the answer it came in went to an unnamed file beside it, and went.
        EXPECT_EQ(kytest::fileMode(saved), 0600u);
        // rfind with position 0 can match only at the start of the name, so npos means that the
        // name does not begin with ".answer".
        for (const std::string& name : kytest::namesIn(logs.dir.path()))
            EXPECT_EQ(name.rfind(".answer", 0), std::string::npos) << name;

        std::unique_ptr<SFDicomFile> file = server->retrieveDicomFile(*image, dictionary(), logs.log.get());
        ASSERT_NE(file, nullptr) << instance.file;
        EXPECT_EQ(file->getTrimmedString(0x0008, 0x0018), instance.sopUid);
        EXPECT_EQ(file->getUShort(0x0028, 0x0010), instance.rows);
        // An empty string means no difference; otherwise the text returned appears in the failure
        // message.
        EXPECT_EQ(dcmdump::compare(*file, dcmdump::parse(dcmdump::run(instance.file, {})), false), "")
            << instance.file;
    }
}

// Takes the two steps of a frame load in order, metadata and then pixels, for each frame of each
// kind. Every pixel is compared with the formula the corpus was made from, not with another
// decoder's output.
TEST_F(OrthancClients, FramesDecodeToThePixelsDcmtkWrote) {
    // Uncompressed, RLE, JPEG lossless and JPEG-LS lossless, then the three-frame image. Exact
    // equality holds because these codings lose nothing; the corpus's JPEG baseline image is left
    // out, as its pixels may differ from those written.
    const char* const kinds[] = {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.5", "1.2.840.10008.1.2.4.70",
                                 "1.2.840.10008.1.2.4.80", "frames"};
    for (const char* kind : kinds) {
        const WebInstance& instance = corpus->find(kind);
        for (int frame = 0; frame < instance.frames; ++frame) {
            const auto image = record(instance, frame);
            // The pointer goes to the image record through setDicom below, and the test never
            // deletes it.
            auto* header = new SFDicomFile(dicomfix::dictionary());
            // Metadata comes first because a frame answer carries only pixel data; rows, columns
            // and bit depth have to come from the header attached to the record.
            ASSERT_TRUE(server->retrieveMetadata(image.get(), logs.log.get(), header)) << kind;
            imagerec::setDicom(*image, header);
            // Set again after setDicom, so that the frame request goes out with the stored syntax
            // whatever attaching the header did to this attribute.
            image->setAttribute(ImageAttribute::TransferSyntaxUid, instance.transferSyntax);
            ASSERT_TRUE(server->retrieveImage(image.get(), logs.log.get())) << kind << "\n"
                                                                            << logs.mainText();
            ZubImage* pixels = image->getPixelImage();
            ASSERT_NE(pixels, nullptr) << kind;
            ASSERT_EQ(pixels->width(), instance.columns);
            // The fatal assertion stops at the first wrong pixel, so a badly decoded frame gives
            // one message instead of up to 256.
            for (int y = 0; y < instance.rows; ++y)
                for (int x = 0; x < instance.columns; ++x)
                    ASSERT_EQ(pixels->pixelValue(x, y, 0),
                              nettest::corpusPixel(x, y, frame, instance.bitsAllocated))
                        << kind << " frame " << frame << " at " << x << "," << y;
        }
    }
}

// Presence is checked for each top-level element that dcmdump lists, and values for just two of
// them, so a value lost in conversion elsewhere would not show here.
TEST_F(OrthancClients, MetadataHoldsWhatDcmdumpShowsBesidesBulkData) {
    const WebInstance& instance = corpus->find("1.2.840.10008.1.2.1");
    const auto image = record(instance);
    SFDicomFile header(dicomfix::dictionary());
    ASSERT_TRUE(server->retrieveMetadata(image.get(), logs.log.get(), &header)) << logs.mainText();
    for (const auto& line : dcmdump::parse(dcmdump::run(instance.file, {}))) {
        // Nested elements are skipped because getElement is asked by tag on the header itself.
        // Pixel data (7FE0) is bulk data, and the file meta group 0002 belongs to the file format
        // rather than to the data set.
        if (line.depth != 0 || line.group == 0x7FE0 || line.group == 0x0002)
            continue;
        EXPECT_NE(header.getElement(line.group, line.element), nullptr)
            << std::hex << line.group << "," << line.element;
    }
    EXPECT_EQ(header.getTrimmedString(0x0010, 0x0020), "PJ1");
    EXPECT_EQ(header.getUShort(0x0028, 0x0011), 16);
}

// The frame table asks JPEG-LS near-lossless as lossless and JPEG 2000 as its lossless-only
// syntax. Orthanc transcodes the first (its lossless re-encoding of the near-lossless pixels)
// and cannot transcode the second: it answers 500, and the fetch is a logged failure.
TEST_F(OrthancClients, FramesOfSyntaxesAskedAsAnother) {
    ASSERT_TRUE(kytest::haveProgram("opj_compress"));
    const kytest::TempDir dir;
    // A study of its own, with patient ID TS1 below, keeps the corpus counts of the other tests
    // unchanged although the upload goes to the same Orthanc.
    const std::string study = "2.25.4242003";
    const std::string series = study + ".1";
    std::string raw;
    // A maximum above 255 means two bytes per sample in a PGM; 4095 declares 12-bit samples.
    std::string pgm = "P5\n16 16\n4095\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int value = nettest::corpusPixel(x, y, 0, 16);
            // Low byte first for the little-endian DICOM file: the value 0x0ABC is written as BC
            // 0A.
            raw += {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
            // High byte first, as PGM requires: the same 0x0ABC is written as 0A BC. Swapping
            // either order would scramble the test image.
            pgm += {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
        }
    kytest::writeFile(dir.file("p.raw"), raw);
    kytest::writeFile(dir.file("p.pgm"), pgm);
    // The irreversible transform (-I) at ratio 10 gives a lossy stream, fitting the general JPEG
    // 2000 syntax used below. Three resolutions reduce 16 pixels to 8 and then 4.
    ASSERT_EQ(kytest::run({"opj_compress", "-i", dir.file("p.pgm"), "-o", dir.file("p.j2k"), "-I", "-r", "10",
                           "-n", "3"})
                  .exitCode,
              0);
    // Text input for dump2dcm, shared by both instances, which differ in UID, syntax and pixel
    // element. The samples are 12 bits in 16-bit words, so the high bit is 11.
    const auto dump = [&](const std::string& sop, const std::string& syntax, const std::string& pixels) {
        return "(0002,0010) UI =" + syntax + "\n(0008,0016) UI =CTImageStorage\n(0008,0018) UI [" + sop +
               "]\n(0008,0060) CS [CT]\n(0010,0020) LO [TS1]\n(0020,000d) UI [" + study +
               "]\n(0020,000e) UI [" + series +
               "]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 16\n(0028,0011) US 16\n"
               "(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US 0\n" +
               pixels;
    };
    kytest::writeFile(dir.file("raw.dump"), dump(series + ".1", "LittleEndianExplicit",
                                                 "(7fe0,0010) OW =" + dir.file("p.raw") + "\n"));
    // Encapsulated pixel data needs an offset table as its first item, which may be empty; the
    // second item is the codestream itself.
    kytest::writeFile(dir.file("j2k.dump"),
                      dump(series + ".2", "JPEG2000",
                           "(7fe0,0010) OB (PixelSequence #=2)\n(fffe,e000) pi (no value available)\n"
                           "(fffe,e000) pi =" +
                               dir.file("p.j2k") + "\n(fffe,e0dd) na (SequenceDelimitationItem)\n"));
    const std::string nearLossless = dir.file("near.dcm");
    const std::string jpeg2000 = dir.file("j2k.dcm");
    ASSERT_EQ(
        kytest::run({"dump2dcm", "--write-xfer-little", dir.file("raw.dump"), dir.file("raw.dcm")}).exitCode,
        0);
    // The options allow each pixel to deviate by up to 2 and keep the SOP instance UID. Without
    // +un the lossy file would get a new UID, and the request for series + ".1" below would not
    // find it.
    ASSERT_EQ(kytest::run({"dcmcjpls", "+en", "+md", "2", "+un", dir.file("raw.dcm"), nearLossless}).exitCode,
              0);
    ASSERT_EQ(kytest::run({"dump2dcm", dir.file("j2k.dump"), jpeg2000}).exitCode, 0);
    corpus->orthanc().upload(nearLossless);
    corpus->orthanc().upload(jpeg2000);

    // DCMTK's decode of the near-lossless instance, which the transcoded frame must equal.
    const std::string decoded = dir.file("near_raw.dcm");
    ASSERT_EQ(kytest::run({"dcmdjpls", nearLossless, decoded}).exitCode, 0);
    auto* reference = new SFDicomFile(dicomfix::dictionary());
    // This record has no study and no server, so its pixels can come only from the local file
    // opened below.
    ImageInfo referenceImage(nullptr, false, 0);
    imagerec::setDicom(referenceImage, reference);
    ASSERT_TRUE(reference->open(nullptr, decoded, false, nullptr));
    ASSERT_TRUE(imagerec::loadImage(referenceImage, nullptr, nullptr, 0)) << referenceImage.getLastError();

    // rows, columns and frames keep their defaults of 16, 16 and 1, which fit these files. The
    // file name stays empty because record() does not read it.
    WebInstance instance;
    instance.studyUid = study;
    instance.seriesUid = series;
    instance.sopUid = series + ".1";
    instance.transferSyntax = "1.2.840.10008.1.2.4.81";
    const auto near = record(instance);
    auto* header = new SFDicomFile(dicomfix::dictionary());
    ASSERT_TRUE(server->retrieveMetadata(near.get(), logs.log.get(), header));
    imagerec::setDicom(*near, header);
    ASSERT_TRUE(server->retrieveImage(near.get(), logs.log.get())) << logs.mainText();
    ZubImage* pixels = near->getPixelImage();
    ASSERT_NE(pixels, nullptr);
    // Counts the pixels that near-lossless coding changed. If none differed, equality with the
    // reference would not tell the near-lossless image from the original.
    int differs = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(pixels->pixelValue(x, y, 0), referenceImage.getPixelImage()->pixelValue(x, y, 0))
                << x << "," << y;
            differs += pixels->pixelValue(x, y, 0) != nettest::corpusPixel(x, y, 0, 16) ? 1 : 0;
        }
    EXPECT_GT(differs, 0) << "near-lossless: the pixels are DCMTK's decode, not the ones written";

    instance.sopUid = series + ".2";
    instance.transferSyntax = "1.2.840.10008.1.2.4.91";
    const auto j2k = record(instance);
    auto* j2kHeader = new SFDicomFile(dicomfix::dictionary());
    // The metadata request must succeed, which pins the failure expected below to the frame
    // request.
    ASSERT_TRUE(server->retrieveMetadata(j2k.get(), logs.log.get(), j2kHeader));
    imagerec::setDicom(*j2k, j2kHeader);
    // A refused frame is reported by a false return, not by an exception; the HTTP status is found
    // in the log alone.
    EXPECT_FALSE(server->retrieveImage(j2k.get(), logs.log.get()));
    EXPECT_NE(logs.mainText().find("ErrCode=[500]"), std::string::npos) << logs.mainText();
}
