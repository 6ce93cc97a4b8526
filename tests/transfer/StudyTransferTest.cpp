// Sending studies to DICOM peers: C-STORE by this client to storescp and the scripted peer, and
// C-MOVE asked of dcmqrscp, driven through the DICOM transfer's work without widgets.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "net/DicomPeers.h"
#include "net/NetTestSupport.h"
#include "net/SCPInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/OrthancServer.h"
#include "support/PeerSkip.h"
#include "transfer/MoveWork.h"
#include "transfer/ProgressRecorder.h"
#include "transfer/ServiceProgress.h"

namespace study_transfer_test {

using nettest::ImageSpec;

// Drives MoveWork against receiving peers and checks what arrives, what progress is reported and
// which error text remains. The fixture writes three small DICOM files and builds a matching study
// in memory; store() sends that study directly, while tests of run() fill a StudyInfoList
// themselves. A peer is started before the work is built, because its port goes into the SCPInfo
// the work points to, and its received files or PDUs are read back once the work has returned.
// Tests that need external programs skip themselves when those are missing. ServiceProgress is
// tested alone at the end.
constexpr const char* kStudyUid = "1.2.826.0.1.3680043.9.7001.1";
constexpr const char* kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
constexpr const char* kMultiFrameByte = "1.2.840.10008.5.1.4.1.1.7.2";
constexpr const char* kMultiFrameWord = "1.2.840.10008.5.1.4.1.1.7.3";

using Step = transfertest::ProgressRecorder::Step;

/// A study of three SOP classes written as local files: an image, a three-frame image listed
/// with two further frame records, and a third image.
class StudyTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { util::loadMessageTable("en"); }

    // Files and records are built together so that their UIDs agree. There are three files but 1 +
    // 3 + 1 = 5 records, because each frame gets an ImageInfo. A failed write is fatal, and
    // GoogleTest then skips the test body.
    void SetUp() override {
        const struct {
            const char* sopClass;
            const char* sop;
            int frames;
        } images[] = {{kSecondaryCapture, "1.2.826.0.1.3680043.9.7001.1.1.1", 1},
                      {kMultiFrameByte, "1.2.826.0.1.3680043.9.7001.1.1.2", 3},
                      {kMultiFrameWord, "1.2.826.0.1.3680043.9.7001.1.1.3", 1}};
        study.setValue(StudyColumn::PatientId, "123");
        study.setValue(StudyColumn::StudyIuid, kStudyUid);
        auto* series = new SeriesInfo(&study, false);
        series->setValue(0, "1.2.826.0.1.3680043.9.7001.1.1");
        study.addChild(series);
        for (const auto& image : images) {
            ImageSpec spec;
            spec.patientId = "123";
            spec.studyUid = kStudyUid;
            spec.seriesUid = "1.2.826.0.1.3680043.9.7001.1.1";
            spec.sopUid = image.sop;
            spec.sopClass = image.sopClass;
            spec.frames = image.frames;
            const std::string path = dir.file(std::string(image.sop) + ".dcm");
            ASSERT_TRUE(nettest::writeImage(path, spec));
            files.push_back(path);
            sops.push_back(image.sop);
            for (int frame = 0; frame < image.frames; ++frame) {
                auto* record = new ImageInfo(&study, false, 0);
                record->setAttribute(ImageAttribute::SopInstanceUid, image.sop);
                record->setAttribute(ImageAttribute::SopClassUid, image.sopClass);
                // The first record of an image carries no frame number and so stands for the whole
                // image; the other two records of the three-frame image get 1 and 2. Giving a
                // record this attribute takes it out of what is sent.
                if (frame > 0)
                    record->setAttribute(ImageAttribute::FrameNumber, std::to_string(frame));
                // Frame records share the path of their image, so sending them too would transfer
                // the same file again.
                record->setDicomPath(path);
                series->addImage(record);
            }
        }
        environment.dictionary = dicomfix::dictionary();
        environment.own.aeTitle = "KYCLIENT";
    }

    // Time-outs are in milliseconds: 5 seconds to connect, 30 seconds for a store or a move. Tests
    // adjust the returned copy before they hand it to the work.
    SCPInfo peerAt(int port, const std::string& aeTitle = "STORESCP") const {
        SCPInfo peer;
        peer.aeTitle = aeTitle;
        peer.host = "127.0.0.1";
        peer.port = port;
        peer.connectTimeout = 5000;
        peer.storeTimeout = 30000;
        peer.moveTimeout = 30000;
        return peer;
    }

    /// The work on one list, with every progress step recorded.
    std::unique_ptr<MoveWork> workFor(StudyInfoList& list, SCPInfo& destination) {
        // The work receives pointers to the list and the destination, so the caller must keep both
        // alive for as long as it uses the work. Changes to the environment belong before this
        // call.
        auto work = std::make_unique<MoveWork>(&list, &destination, environment);
        work->reportTo(&progress);
        return work;
    }

    // The list stays empty because storeStudy() takes its study as an argument; run() is what goes
    // through a list. The error text is fetched after success too, while the work still exists.
    bool store(SCPInfo& destination, std::string* error = nullptr) {
        StudyInfoList list(false);
        auto work = workFor(list, destination);
        const bool stored = work->storeStudy(study);
        if (error)
            *error = work->errorText();
        return stored;
    }

    kytest::TempDir dir;
    StudyInfo study{kSourceLocalDatabase};
    std::vector<std::string> files;
    std::vector<std::string> sops;
    MoveWork::Environment environment;
    transfertest::ProgressRecorder progress;
};

/// The presentation contexts of a recorded A-ASSOCIATE-RQ: abstract syntax and its transfer
/// syntaxes.
std::vector<std::pair<std::string, std::vector<std::string>>> proposedContexts(const nettest::Pdu& rq) {
    std::vector<std::pair<std::string, std::vector<std::string>>> contexts;
    const std::string& body = rq.body;
    // DICOM upper layer lengths are 16 bits, high byte first. Without the casts a byte of 0x80 or
    // more would be sign-extended where char is signed and spoil the sum.
    auto length16 = [&body](std::size_t at) {
        return static_cast<std::size_t>((static_cast<unsigned char>(body[at]) << 8) |
                                        static_cast<unsigned char>(body[at + 1]));
    };
    // The body starts after the six-byte PDU header. Version (2), reserved (2), two AE titles (16
    // each) and reserved (32) fill 68 bytes before the first item. The step is in the loop header
    // so that items skipped by the continue are passed over by their length too.
    for (std::size_t at = 68; at + 4 <= body.size(); at += 4 + length16(at + 2)) {
        if (static_cast<unsigned char>(body[at]) != 0x20)
            continue;
        // Sub-items begin 8 bytes in, after the 4-byte item header and the context ID with three
        // reserved bytes. With a 25-character abstract syntax and a 17-character transfer syntax
        // the length is 4 + 29 + 21 = 54, so end is at + 58; sub goes from at + 8 to at + 37 and
        // stops at at + 58.
        const std::size_t end = at + 4 + length16(at + 2);
        std::pair<std::string, std::vector<std::string>> context;
        for (std::size_t sub = at + 8; sub + 4 <= end; sub += 4 + length16(sub + 2)) {
            const std::string text = body.substr(sub + 4, length16(sub + 2));
            // Type 0x30 is the abstract syntax; the other sub-items of a proposed context are its
            // transfer syntaxes, kept in the order proposed.
            if (static_cast<unsigned char>(body[sub]) == 0x30)
                context.first = text;
            else
                context.second.push_back(text);
        }
        contexts.push_back(context);
    }
    return contexts;
}

/// The data set lines of dcmdump's output for a file.
std::vector<dcmdump::Line> dumpOf(const std::string& path) {
    return dcmdump::parse(dcmdump::run(path, {}));
}

/// A 32 x 32 8-bit secondary capture with a gradient, written as explicit little endian.
std::string writeGradient(const std::string& path, const std::string& sopUid) {
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    file.setString(0x0008, 0x0016, "UI", kSecondaryCapture);
    file.setString(0x0008, 0x0018, "UI", sopUid);
    file.setString(0x0008, 0x0060, "CS", "OT");
    file.setString(0x0008, 0x0064, "CS", "WSD");
    file.setString(0x0010, 0x0010, "PN", "GRADIENT");
    file.setString(0x0010, 0x0020, "LO", "123");
    file.setString(0x0020, 0x000D, "UI", kStudyUid);
    file.setString(0x0020, 0x000E, "UI", "1.2.826.0.1.3680043.9.7001.1.2");
    file.setUShort(0x0028, 0x0002, "US", 1);
    file.setString(0x0028, 0x0004, "CS", "MONOCHROME2");
    // Size and depth have to agree with the buffer below: 32 x 32 pixels of one 8-bit sample make
    // 1024 bytes. The high bit is bits stored less one, 7.
    file.setUShort(0x0028, 0x0010, "US", 32);
    file.setUShort(0x0028, 0x0011, "US", 32);
    file.setUShort(0x0028, 0x0100, "US", 8);
    file.setUShort(0x0028, 0x0101, "US", 8);
    file.setUShort(0x0028, 0x0102, "US", 7);
    file.setUShort(0x0028, 0x0103, "US", 0);
    std::string pixels(32 * 32, '\0');
    // Six per column and two per row: index 33 is column 1 of row 1 and gets 8. The last pixel
    // gets 31 * 6 + 31 * 2 = 248, so no value wraps around in a byte.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>((i % 32) * 6 + (i / 32) * 2);
    file.setValue(0x7FE0, 0x0010, "OB", pixels.data(), static_cast<std::uint32_t>(pixels.size()));
    // A non-fatal check, since GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(file.save(path, false));
    return pixels;
}

/// The pixel bytes and transfer syntax of a DICOM file, read with our reader.
std::pair<std::string, std::string> pixelsOf(const std::string& path) {
    SFDicomFile file(dicomfix::dictionary());
    // A file that cannot be opened, or that yields no first pixel fragment, gives a pair of empty
    // strings instead of a test failure, so callers notice it through their comparisons.
    if (!file.open(nullptr, path, false, nullptr))
        return {};
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    if (!file.getPixelFragment(data, length, 0))
        return {};
    // Built with an explicit length because pixel data may contain zero bytes.
    return {std::string(reinterpret_cast<const char*>(data), length),
            std::string(file.getTransferSyntaxUID())};
}

TEST_F(StudyTransferTest, StoresEveryWholeImageOnceWithThePatientIdPadded) {
    if (!nettest::QrScp::available())
        KY_SKIP_WITHOUT_PEER("storescp");
    nettest::StoreScp storescp;
    SCPInfo destination = peerAt(storescp.port());
    // "123" has three characters, so a length of 8 puts five zeros in front.
    destination.patientIdLength = 8;
    std::string error;
    ASSERT_TRUE(store(destination, &error)) << error;
    std::vector<std::string> expected = sops;
    // Compared as a sorted list, so the check does not depend on the order of sending.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storescp.received(), expected);

    // Element by element what was sent, but the Patient ID with five zeros in front.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> names = kytest::namesIn(storescp.folder());
        // The receiver's file names end with the SOP Instance UID after a prefix. The size test
        // has to come first: with a shorter name the unsigned subtraction would wrap around and
        // compare() would throw.
        const auto received = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return name.size() > sops[i].size() &&
                   name.compare(name.size() - sops[i].size(), std::string::npos, sops[i]) == 0;
        });
        ASSERT_NE(received, names.end());
        const std::vector<dcmdump::Line> sent = dumpOf(files[i]);
        // The character set element has no counterpart in the source file. Leaving it out here
        // keeps line n of both dumps on the same element.
        std::vector<dcmdump::Line> got;
        for (const dcmdump::Line& line : dumpOf(storescp.folder() + "/" + *received)) {
            // The character set the texts are in is stated: plain ASCII here.
            if (line.group == 0x0008 && line.element == 0x0005)
                EXPECT_EQ(line.value, "[ISO 2022 IR 6 ]");
            else
                got.push_back(line);
        }
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(sent.size(), got.size()) << sops[i];
        for (std::size_t n = 0; n < sent.size(); ++n) {
            if (sent[n].group == 0x0010 && sent[n].element == 0x0020) {
                EXPECT_EQ(got[n].value, "[00000123]");
                continue;
            }
            // Implicit VR Little Endian gives pixel data the dictionary's OW: the bytes count.
            if (sent[n].group == 0x7FE0) {
                EXPECT_EQ(got[n].length, sent[n].length);
                EXPECT_EQ(pixelsOf(storescp.folder() + "/" + *received).first, pixelsOf(files[i]).first);
                continue;
            }
            EXPECT_EQ(got[n].vr, sent[n].vr) << sops[i] << " line " << n;
            EXPECT_EQ(got[n].value, sent[n].value) << sops[i] << " line " << n;
        }
    }
    // Positions of the records sent (the frame records counted, not sent), out of all five.
    std::vector<int> bars;
    for (const Step& step : progress.steps()) {
        bars.push_back(step.position);
        EXPECT_EQ(step.text, "Sending");
    }
    // The whole images are records 0, 1 and 4 of five, which gives 0/5, 1/5 and 4/5 as 0, 20 and
    // 80 percent. Sending the frame records as well would add 40 and 60.
    EXPECT_EQ(bars, (std::vector<int>{0, 20, 80}));
}

TEST_F(StudyTransferTest, CompressedImagesAreSentDecoded) {
    if (!nettest::QrScp::available() || !kytest::haveProgram("dcmcrle") || !kytest::haveProgram("dcmcjpeg"))
        KY_SKIP_WITHOUT_PEER("storescp, dcmcrle, dcmcjpeg");
    const std::string rleUid = "1.2.826.0.1.3680043.9.7001.1.2.1";
    const std::string jpegUid = "1.2.826.0.1.3680043.9.7001.1.2.2";
    const std::string original = writeGradient(dir.file("rle-src.dcm"), rleUid);
    writeGradient(dir.file("jpeg-src.dcm"), jpegUid);
    ASSERT_EQ(kytest::run({"dcmcrle", dir.file("rle-src.dcm"), dir.file("rle.dcm")}).exitCode, 0);
    // +un keeps the SOP Instance UID. By default dcmcjpeg assigns a new one on lossy compression,
    // and the file would then no longer match jpegUid in its record.
    ASSERT_EQ(
        kytest::run({"dcmcjpeg", "+eb", "+un", dir.file("jpeg-src.dcm"), dir.file("jpeg.dcm")}).exitCode, 0);
    // DCMTK's own decoding of the same JPEG file is the reference, as the lossy pixels differ from
    // the gradient they came from.
    ASSERT_EQ(kytest::run({"dcmdjpeg", dir.file("jpeg.dcm"), dir.file("jpeg-ref.dcm")}).exitCode, 0);
    StudyInfo compressed(kSourceLocalDatabase);
    auto* series = new SeriesInfo(&compressed, false);
    compressed.addChild(series);
    for (const auto& [uid, path] :
         {std::pair{rleUid, dir.file("rle.dcm")}, std::pair{jpegUid, dir.file("jpeg.dcm")}}) {
        auto* record = new ImageInfo(&compressed, false, 0);
        record->setAttribute(ImageAttribute::SopInstanceUid, uid);
        record->setAttribute(ImageAttribute::SopClassUid, kSecondaryCapture);
        record->setDicomPath(path);
        series->addImage(record);
    }
    nettest::StoreScp storescp;
    SCPInfo destination = peerAt(storescp.port());
    // Needed just to construct the work; the study goes straight to storeStudy().
    StudyInfoList none(false);
    auto work = workFor(none, destination);
    ASSERT_TRUE(work->storeStudy(compressed))
        << work->errorText() << kytest::readFile(storescp.folder() + "/storescp.log");
    // Finds a received file by the UID its name ends with and returns its pixels and transfer
    // syntax. If there is none both strings are empty, which fails the comparisons below.
    auto received = [&](const std::string& uid) {
        for (const std::string& name : kytest::namesIn(storescp.folder()))
            if (name.size() > uid.size() &&
                name.compare(name.size() - uid.size(), std::string::npos, uid) == 0)
                return pixelsOf(storescp.folder() + "/" + name);
        return std::pair<std::string, std::string>{};
    };
    const auto rle = received(rleUid);
    // Implicit VR Little Endian shows that the image arrived uncompressed. RLE loses nothing, so
    // its pixels must equal the gradient exactly.
    EXPECT_EQ(rle.second, "1.2.840.10008.1.2");
    EXPECT_EQ(rle.first, original);
    // Lossy JPEG: DCMTK's decoder and ours agree within one step.
    const std::string reference = pixelsOf(dir.file("jpeg-ref.dcm")).first;
    const std::string jpeg = received(jpegUid).first;
    // Equal sizes are required before the loop reads both strings with one index. The casts in the
    // loop matter as well: 127 and 128 are one step apart, but as signed chars they would be 255
    // apart.
    ASSERT_EQ(jpeg.size(), reference.size());
    for (std::size_t i = 0; i < jpeg.size(); ++i)
        ASSERT_LE(std::abs(static_cast<unsigned char>(jpeg[i]) - static_cast<unsigned char>(reference[i])), 1)
            << i;
    // The receiver is told the pixels went through lossy compression.
    for (const std::string& name : kytest::namesIn(storescp.folder())) {
        if (name.find(jpegUid) != std::string::npos) {
            EXPECT_NE(dcmdump::run(storescp.folder() + "/" + name, {}).find("(0028,2110) CS [01]"),
                      std::string::npos);
        }
    }
}

TEST_F(StudyTransferTest, OrthancReceivesTheStudy) {
    if (!kytest::OrthancServer::available())
        KY_SKIP_WITHOUT_PEER("Orthanc");
    kytest::OrthancServer orthanc;
    SCPInfo destination = peerAt(orthanc.dicomPort(), "ORTHANC");
    destination.patientIdLength = 8;
    std::string error;
    ASSERT_TRUE(store(destination, &error)) << error;
    // With "expand" Orthanc answers with the full resources and their DICOM tags instead of a bare
    // list of its own identifiers, so the UIDs can be searched for in the text.
    const kytest::RunResult instances = kytest::run({"curl", "-s", orthanc.url("/instances?expand")});
    for (const std::string& sop : sops)
        EXPECT_NE(instances.out.find(sop), std::string::npos) << sop;
    const kytest::RunResult patients = kytest::run({"curl", "-s", orthanc.url("/patients?expand")});
    // The quotes are part of the search, so a longer ID that merely contains these digits does not
    // match.
    EXPECT_NE(patients.out.find("\"00000123\""), std::string::npos) << patients.out;
}

TEST_F(StudyTransferTest, ProposesOneImplicitLittleEndianContextPerSopClass) {
    nettest::ScriptedPeer peer("store-0000");
    SCPInfo destination = peerAt(peer.port(), "PEER");
    ASSERT_TRUE(store(destination));
    const std::vector<nettest::Pdu> pdus = peer.received();
    ASSERT_FALSE(pdus.empty());
    // The association request is the first PDU a client sends, so the proposed contexts are read
    // from the front.
    const auto contexts = proposedContexts(pdus.front());
    // Fatal, since the loop indexes the three expected classes by context. Their order is checked
    // too: it is the order of the images in the study.
    ASSERT_EQ(contexts.size(), 3u);
    const char* classes[] = {kSecondaryCapture, kMultiFrameByte, kMultiFrameWord};
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        EXPECT_EQ(contexts[i].first, classes[i]);
        EXPECT_EQ(contexts[i].second, std::vector<std::string>{"1.2.840.10008.1.2"});
    }
    // Three C-STORE requests went out, each with Message ID 1.
    int stores = 0;
    // PDU type 4 is P-DATA-TF, the one that carries PDVs. Control bits 1 and 2 together mark the
    // last fragment of a command. The bytes searched for are element (0000,0100), length 2, value
    // 1, in little endian: the Command Field of a C-STORE request. The length of 10 must be given
    // because the literal contains zero bytes and would otherwise end at the first one.
    for (const nettest::Pdu& pdu : pdus)
        for (const nettest::Pdv& pdv : nettest::splitPdvs(pdu.type == 4 ? pdu.body : std::string()))
            if ((pdv.control & 3) == 3 &&
                pdv.data.find(std::string("\x00\x00\x00\x01\x02\x00\x00\x00\x01\x00", 10)) !=
                    std::string::npos)
                ++stores;
    EXPECT_EQ(stores, 3);
}

TEST_F(StudyTransferTest, PeerStatusesDecideTheStudy) {
    const struct {
        const char* scenario;
        bool stored;
        const char* error;
    } cases[] = {
        // PS3.4's warnings mean stored: every image goes.
        {"store-B000", true, ""},
        {"store-B007", true, ""},
        {"store-A700", false, "Failed to communicate.\r\nCannot send\n0xA700"},
        {"reject-context", false, "Failed to communicate.\r\nThe connection has been denied"},
    };
    // A fresh peer for each scenario, and through store() a fresh MoveWork, so no error text
    // carries over from one case to the next.
    for (const auto& c : cases) {
        nettest::ScriptedPeer peer(c.scenario);
        SCPInfo destination = peerAt(peer.port(), "PEER");
        std::string error;
        EXPECT_EQ(store(destination, &error), c.stored) << c.scenario;
        // rfind() from position 0 tests for a prefix, so the work may add details after the
        // expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.scenario << ": " << error;
        peer.received();
    }
}

TEST_F(StudyTransferTest, RefusedAssociationIsDenied) {
    if (!nettest::QrScp::available())
        KY_SKIP_WITHOUT_PEER("storescp");
    // With --refuse storescp rejects every association, so this failure comes earlier than the
    // rejected context in the test above: no presentation context is negotiated.
    nettest::StoreScp storescp(false, "STORESCP", {"--refuse"});
    SCPInfo destination = peerAt(storescp.port());
    std::string error;
    EXPECT_FALSE(store(destination, &error));
    EXPECT_EQ(error, "Failed to communicate.\r\nThe connection has been denied");
    EXPECT_TRUE(storescp.received().empty());
}

TEST_F(StudyTransferTest, MovesAStudyFromDcmqrscpWithProgressOfTheSubOperations) {
    if (!nettest::QrScp::available())
        KY_SKIP_WITHOUT_PEER("dcmqrscp");
    nettest::StoreScp storescp;
    // The storage receiver must exist first, because dcmqrscp is given its port as the place to
    // forward the images to.
    nettest::QrScp qrscp(files, storescp.port());
    SCPInfo source = peerAt(qrscp.port(), "QRSCP");
    SCPInfo destination = peerAt(storescp.port());
    StudyInfo found(kSourceDicomPeer);
    found.setValue(StudyColumn::StudyIuid, kStudyUid);
    // A study from a peer needs the peer it is to be asked from. The images go from there to the
    // destination without being read from local files.
    found.setSCPInfo(&source);
    StudyInfoList list(false);
    list.push_back(&found);
    auto work = workFor(list, destination);
    EXPECT_TRUE(work->run()) << work->errorText();
    std::vector<std::string> expected = sops;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storescp.received(), expected);
    // Each pending answer moves the bar by completed of completed + remaining.
    const std::vector<Step> steps = progress.steps();
    ASSERT_FALSE(steps.empty());
    // The number and spacing of the pending answers are up to dcmqrscp, so just the range and the
    // text are checked. The bar is 0 since the list holds one study.
    for (const Step& step : steps) {
        EXPECT_EQ(step.bar, 0);
        EXPECT_EQ(step.text, "Forwarding");
        EXPECT_GE(step.position, 0);
        EXPECT_LE(step.position, 100);
    }
    EXPECT_EQ(progress.ends(), std::vector<bool>{true});
}

TEST_F(StudyTransferTest, TheRunStopsAtTheFirstFailedStudy) {
    // No study here reaches an association.
    SCPInfo destination = peerAt(kytest::freeLoopbackPort(), "PEER");
    const struct {
        std::vector<int> kinds; ///< studies in list order; 5 without a source peer
        bool succeeded;
        int done;
        const char* error;
    } cases[] = {
        {{}, true, 0, ""},
        // Media studies are skipped and counted.
        {{kSourceMedia, kSourceMedia}, true, 2, ""},
        {{kSourceMedia, kSourceDicomPeer, kSourceMedia}, false, 1, "Wrong settings"},
        // A local study whose series cannot be loaded is not sent half.
        {{kSourceLocalDatabase, kSourceDicomPeer}, false, 0, "failed to search"},
    };
    // In the third case the media study counts as done, the peer study without a source ends the
    // run, and the last one is not reached: done is 1. In the fourth the first study already
    // fails, so done is 0.
    for (const auto& c : cases) {
        // The list is given raw pointers; this vector owns the studies and, being declared first,
        // is destroyed after the list and the work.
        std::vector<std::unique_ptr<StudyInfo>> studies;
        StudyInfoList list(false);
        for (int kind : c.kinds) {
            studies.push_back(std::make_unique<StudyInfo>(kind));
            list.push_back(studies.back().get());
        }
        // A recorder for each case, as the fixture's would collect the ends of all of them. One
        // end is expected per run, for the empty list too.
        transfertest::ProgressRecorder recorder;
        MoveWork work(&list, &destination, environment);
        work.reportTo(&recorder);
        EXPECT_EQ(work.run(), c.succeeded) << c.error;
        EXPECT_EQ(recorder.ends(), std::vector<bool>{c.succeeded}) << c.error;
        EXPECT_EQ(work.studiesDone(), c.done) << c.error;
        EXPECT_EQ(work.errorText(), c.error);
        // The range is 100 for each listed study, whether reached or not: three studies give 300.
        EXPECT_EQ(work.progressRange(), 100 * static_cast<int>(c.kinds.size()));
    }
}

TEST_F(StudyTransferTest, AStudyWithoutAWholeImageFailsBeforeAnyAssociation) {
    // The port is never listened on: an association would fail otherwise.
    SCPInfo destination = peerAt(kytest::freeLoopbackPort(), "PEER");
    // Both loops end at the null pointer returned past the last index. Every record gets a frame
    // number, so none is left that stands for a whole image.
    for (unsigned i = 0; SeriesInfo* series = study.getSeries(i); ++i)
        for (unsigned n = 0; ImageInfo* image = series->getImage(n); ++n)
            image->setAttribute(ImageAttribute::FrameNumber, "2");
    std::string error;
    EXPECT_FALSE(store(destination, &error));
    EXPECT_EQ(error, "Failed to communicate.\r\nNo data to be sent");
}

TEST_F(StudyTransferTest, AbortStopsASilentPeerAtOnce) {
    nettest::ScriptedPeer peer("store-silent");
    SCPInfo destination = peerAt(peer.port(), "PEER");
    // Ten minutes, so that the time-out cannot be what ends the wait for an answer.
    destination.storeTimeout = 600000;
    StudyInfoList list(false);
    auto work = workFor(list, destination);
    // Starts as true so that the check below proves storeStudy() itself returned false.
    bool stored = true;
    // Storing blocks, so it runs on its own thread while this one polls the recorder for the first
    // step, at most 500 times 10 ms, or 5 seconds.
    std::thread sender([&] { stored = work->storeStudy(study); });
    // The first image went out; the peer never answers it.
    for (int wait = 0; wait < 500 && [this] { return progress.steps().empty(); }(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken after the polling, so the one-second limit covers the cancel and the end of the thread
    // alone.
    const auto started = std::chrono::steady_clock::now();
    work->requestCancel();
    // The join also makes it correct to read stored and the error text from this thread.
    sender.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_FALSE(stored);
    EXPECT_EQ(work->errorText(), "Failed to communicate.\r\nThe process has been discontinued");
}

TEST_F(StudyTransferTest, ADestinationDribblingItsAnswerEndsWithinTheImageBound) {
    nettest::ScriptedPeer peer("store-dribble");
    SCPInfo destination = peerAt(peer.port(), "PEER");
    // Set before store() builds its work. The 1000 ms come back in the error text as "1 seconds".
    environment.own.imageTimeoutMs = 1000;
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(store(destination, &error));
    // Each byte arrives well within the silence time-out of 30 seconds: only the image's bound
    // can end the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(error.rfind("Failed to communicate.\r\nFailed to receive a reply", 0), 0u) << error;
    EXPECT_NE(error.find("No answer to one message came within 1 seconds"), std::string::npos) << error;
}

TEST_F(StudyTransferTest, AbortWithoutAFailureSaysDiscontinued) {
    StudyInfoList list(false);
    SCPInfo destination = peerAt(kytest::freeLoopbackPort());
    auto work = workFor(list, destination);
    // No work was started here, so the text is the plain notice, without the "Failed to
    // communicate." line that a cancelled transfer puts before it.
    work->cancelAndWait();
    EXPECT_TRUE(work->isCancelled());
    EXPECT_EQ(work->errorText(), "The process has been discontinued");
}

TEST(ServiceProgressTest, ReportsEachStepUntilTheDriverCancels) {
    std::atomic<bool> cancel{false};
    std::vector<std::pair<int, int>> reported;
    ServiceProgress progress;
    progress.report = [&](int position, int total) { reported.emplace_back(position, total); };
    // The driver keeps the flag and the progress object just points to it, so a change made on
    // another thread is seen at the next step.
    progress.cancel = &cancel;
    EXPECT_TRUE(progress.step(0, 3));
    EXPECT_TRUE(progress.step(1, 3));
    cancel = true;
    // Returning false is how the caller of step() learns that it has to stop; the callback is not
    // run for that step.
    EXPECT_FALSE(progress.step(2, 3)) << "the service user stops";
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}))
        << "nothing shown after the cancel";
    EXPECT_TRUE(ServiceProgress{}.step(0, 1)) << "nobody to tell, nothing to stop";
}

} // namespace study_transfer_test
