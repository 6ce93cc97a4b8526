// C-FIND and C-MOVE against dcmqrscp, checked against findscu and movescu on the same peer.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dicom/SFDicomFile.h"
#include "net/CFindSCUStudy.h"
#include "net/CMoveSCU.h"
#include "net/DicomPeers.h"
#include "net/QueryCondition.h"
#include "net/SCPInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/PeerSkip.h"

namespace {

using nettest::ImageSpec;

/// The corpus: two studies of two patients (one Japanese, in UTF-8), series S1 with two images
/// and a three-frame image, S2 with one image.
struct Corpus {
    kytest::TempDir dir;
    std::vector<std::string> files;
    // The SOP instances of the first study only, which are what the move tests expect to arrive at
    // storescp.
    std::vector<std::string> study1Sops;

    Corpus() {
        const struct {
            const char* series;
            const char* sop;
            int frames;
        } images[] = {{"2.25.11.1", "2.25.11.1.1", 1},
                      {"2.25.11.1", "2.25.11.1.2", 1},
                      {"2.25.11.2", "2.25.11.2.1", 1},
                      {"2.25.11.1", "2.25.11.1.3", 3}};
        // Runs on across both series, so the first series gets the instance numbers 1, 2 and 4 and
        // the second gets 3.
        int number = 1;
        for (const auto& image : images) {
            ImageSpec spec;
            spec.studyUid = "2.25.11";
            spec.seriesUid = image.series;
            spec.sopUid = image.sop;
            spec.frames = image.frames;
            spec.instanceNumber = number++;
            spec.seriesNumber = image.series[8] - '0';
            add(spec);
            study1Sops.push_back(image.sop);
        }
        // Sorted because the list is compared as a whole with what storescp reports, not element
        // by element in sending order.
        std::sort(study1Sops.begin(), study1Sops.end());
        ImageSpec japanese;
        japanese.patientId = "PID002";
        // The three forms of the name, alphabetic, ideographic and phonetic, are separated by "=".
        // They need the UTF-8 character set given below to be read correctly.
        japanese.patientName = "YAMADA^TARO=山田^太郎=やまだ^たろう";
        japanese.characterSet = "ISO_IR 192";
        japanese.studyUid = "2.25.22";
        japanese.seriesUid = "2.25.22.1";
        japanese.sopUid = "2.25.22.1.1";
        japanese.studyDate = "20240103";
        japanese.accessionNumber = "ACC002";
        japanese.studyDescription = "頭部 CT";
        add(japanese);
    }
    // The file is named after its SOP instance, so two specs with the same UID would overwrite
    // each other. Failure throws, since the constructor that calls this has no result to return
    // and a partial corpus would make later tests misleading.
    void add(const ImageSpec& spec) {
        files.push_back(dir.file(spec.sopUid + ".dcm"));
        if (!nettest::writeImage(files.back(), spec))
            throw std::runtime_error("cannot write " + files.back());
    }
};

class DcmqrscpTest : public ::testing::Test {
protected:
    // Starts the peers once for the whole suite. Without dcmqrscp the three pointers stay null,
    // and SetUp uses that to skip each test.
    static void SetUpTestSuite() {
        if (!nettest::QrScp::available())
            return;
        corpus = new Corpus;
        store = new nettest::StoreScp;
        // Comes last because it needs both the written files and the port of storescp, the
        // destination of its moves.
        peer = new nettest::QrScp(corpus->files, store->port());
    }
    static void TearDownTestSuite() {
        // In reverse order of creation, so the query peer goes before the files and the store it
        // was set up with. Deleting null pointers after a skipped start does nothing.
        delete peer;
        delete store;
        delete corpus;
    }
    void SetUp() override {
        if (!peer)
            KY_SKIP_WITHOUT_PEER("DCMTK's dcmqrscp is not installed");
        // Filled anew for each test, because the fixture object is not shared; a test may change
        // the query level without affecting the next one.
        scp.name = "Archive";
        scp.aeTitle = "QRSCP";
        scp.host = "127.0.0.1";
        scp.port = peer->port();
        scp.query = true;
        scp.characterSet = "ISO_IR 192";
        scp.findTimeout = scp.connectTimeout = 10000;
    }

    // Shared by the tests of the suite, so anything a test leaves in the store is still there for
    // the next one; the move test therefore clears it first.
    static Corpus* corpus;
    static nettest::StoreScp* store;
    static nettest::QrScp* peer;
    SCPInfo scp;
    kytest::TempDir work;
};

Corpus* DcmqrscpTest::corpus = nullptr;
nettest::StoreScp* DcmqrscpTest::store = nullptr;
nettest::QrScp* DcmqrscpTest::peer = nullptr;

/// A study-level C-FIND that keeps every answer besides making the study rows.
class KeepingStudyFind : public CFindSCUStudy {
public:
    using CFindSCUStudy::CFindSCUStudy;
    // Keeps a clone before the base class makes its row from the answer, and passes on the base
    // class's result, so that collecting does not change how the query proceeds.
    bool onResult(SFDicomFile& answer) override {
        answers.push_back(answer.clone(false));
        return CFindSCUStudy::onResult(answer);
    }
    std::vector<std::unique_ptr<SFDicomFile>> answers;
};

/// Runs findscu with the query file; its answers by Study Instance UID, as dcmdump lines.
std::map<std::string, std::vector<dcmdump::Line>> findscuAnswers(const kytest::TempDir& dir,
                                                                 const std::string& query, int port) {
    // The trailing slash matters: the file names are appended to this string directly when the
    // answers are read.
    const std::string out = dir.file("rsp/");
    // findscu writes its extracted answers into this directory, which has to exist before it
    // starts.
    kytest::run({"mkdir", "-p", out});
    const kytest::RunResult found = kytest::run({"findscu", "-S", "-aet", "KYCLIENT", "-aec", "QRSCP",
                                                 "127.0.0.1", std::to_string(port), query, "-X", "-od", out});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    std::map<std::string, std::vector<dcmdump::Line>> answers;
    for (const std::string& name : kytest::namesIn(out)) {
        std::vector<dcmdump::Line> lines = dcmdump::parse(dcmdump::run(out + name, {}));
        std::string uid;
        // Cuts the UID out of dcmdump's brackets: in "[2.25.11]" the end is found at 8, so 7
        // characters from position 1 are taken. A UID of odd length is padded with a NUL, which
        // also ends it; the explicit length 2 keeps that NUL in the search set.
        for (const auto& line : lines)
            if (line.group == 0x0020 && line.element == 0x000D)
                uid = line.value.substr(1, line.value.find_first_of(std::string("]\0", 2)) - 1);
        // Answers sharing a UID would replace one another, so the caller's check of the map size
        // also shows that the UIDs differ.
        answers[uid] = lines;
    }
    return answers;
}

/// The dump of a whole association: RQ sent first, AC received second, RP received last, each
/// record as long as its PDU. With KY_PDU_SEEDS set, the peer's bytes are kept there as a seed
/// of the PDU fuzz target.
void expectDumpOfOneAssociation(const std::string& path) {
    // A record is a 26-byte header followed by the PDU. The direction letter is at offset 18 and
    // the record length at 22, lowest byte first.
    const std::string dump = kytest::readFile(path);
    std::vector<std::pair<char, int>> records;
    std::string peerBytes;
    // Needs 32 bytes to go on: the 26 of the record header and the 6 of the PDU header, which are
    // both read below.
    for (std::size_t at = 0; at + 32 <= dump.size();) {
        // Each byte passes through an unsigned type, because a plain char of 0x80 or more could be
        // negative and spoil the combined length.
        const std::uint32_t length = std::uint8_t(dump[at + 22]) | (std::uint8_t(dump[at + 23]) << 8) |
                                     (std::uint8_t(dump[at + 24]) << 16) |
                                     (std::uint32_t(std::uint8_t(dump[at + 25])) << 24);
        // Checked before the bytes are copied and skipped, since a length running past the end of
        // the dump would cut the last record short unnoticed.
        ASSERT_LE(at + 26 + length, dump.size());
        // The PDU's own length is stored highest byte first, the reverse of the record length
        // above.
        const std::uint32_t pduLength = (std::uint32_t(std::uint8_t(dump[at + 28])) << 24) |
                                        (std::uint8_t(dump[at + 29]) << 16) |
                                        (std::uint8_t(dump[at + 30]) << 8) | std::uint8_t(dump[at + 31]);
        // A PDU's length field leaves out its own 6-byte header, so a PDU that states 4 makes a
        // record of 10.
        EXPECT_EQ(length, pduLength + 6);
        // The byte at 26 is the first of the PDU, its type: 1 requests an association, 2 accepts
        // it and 6 answers the release.
        records.push_back({dump[at + 18], std::uint8_t(dump[at + 26])});
        if (dump[at + 18] == 'R')
            peerBytes += dump.substr(at + 26, length);
        at += 26 + length;
    }
    // Must stop the test here when it fails, because the lines below take the first, second and
    // last record without looking at the size.
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records.front(), (std::pair<char, int>{'S', 1}));
    EXPECT_EQ(records[1], (std::pair<char, int>{'R', 2}));
    EXPECT_EQ(records.back(), (std::pair<char, int>{'R', 6}));
    if (const char* seeds = std::getenv("KY_PDU_SEEDS"))
        kytest::writeFile(std::string(seeds) + "/pdu-seed-dcmqrscp-find", peerBytes);
}

TEST_F(DcmqrscpTest, StudyAnswersAgreeWithFindscuElementByElement) {
    SFDicomFile identifier(dicomfix::dictionary());
    scp.setStudyReturnKeys(identifier);
    QueryCondition condition;
    // The wildcard has to cover the patients of both studies, so that the two answers include the
    // Japanese one, PID002.
    condition.patientId = "PID00*";
    // Applied after the return keys in both query tests, so the identifier then holds the
    // requested keys together with the value to match.
    condition.setIdentifier(identifier);
    StudyInfoList results(true);
    KeepingStudyFind find(nullptr, dicomfix::dictionary(), &identifier, "KYCLIENT", "QRSCP", "127.0.0.1",
                          peer->port(), &results, &scp);
    // Set before run, so that what the client writes below KY_HOME goes into this test's own
    // directory.
    kytest::ScopedEnv home("KY_HOME", work.path());
    ASSERT_TRUE(find.run(0, 16384, 10000, 10000, true, false)) << find.getStatusDetail();
    ASSERT_EQ(find.answers.size(), 2u);
    expectDumpOfOneAssociation(find.getDumpPath());

    // The identifier we sent, saved as a file, is findscu's query file.
    identifier.setTransferSyntax(1, 0);
    // Saving the very identifier that was sent gives findscu the same question, so a difference in
    // the answers comes from the client and not from the query.
    ASSERT_TRUE(identifier.save(work.file("query.dcm"), false));
    const auto reference = findscuAnswers(work, work.file("query.dcm"), peer->port());
    ASSERT_EQ(reference.size(), 2u);
    for (const auto& answer : find.answers) {
        // Trimmed so that the padding of an odd-length UID does not prevent a match with the keys
        // of the map.
        const std::string uid = answer->getTrimmedString(0x0020, 0x000D);
        // Guards the lookup below, where at would throw for a missing UID and hide which one it
        // was.
        ASSERT_TRUE(reference.count(uid)) << uid;
        EXPECT_EQ(dcmdump::compare(*answer, reference.at(uid), true), "") << uid;
    }

    // The rows are made by the base class's onResult while the answers are being kept, so both
    // lists must have two entries.
    ASSERT_EQ(results.size(), 2u);
    for (const StudyInfo* study : results) {
        EXPECT_EQ(study->getSourceKind(), kSourceDicomPeer);
        // "Archive" is the configured name of the SCP, which is not part of the corpus, so the row
        // must have taken it from scp.
        EXPECT_EQ(study->getValue(StudyColumn::ServerName), "Archive");
        EXPECT_EQ(study->getValue(StudyColumn::AeTitleReceived), "QRSCP");
        if (study->getValue(StudyColumn::StudyIuid) == "2.25.22") {
            // Finding the ideographic form shows that the UTF-8 name came through the query
            // undamaged.
            EXPECT_NE(study->getValue(StudyColumn::Name).find("山田"), std::string::npos)
                << study->getValue(StudyColumn::Name);
        }
    }
}

TEST_F(DcmqrscpTest, FindStudyAndSeriesFillTheRecords) {
    StudyInfoList results(true);
    SFDicomFile identifier(dicomfix::dictionary());
    scp.setStudyReturnKeys(identifier);
    QueryCondition condition;
    condition.studyInstanceUid = "2.25.11";
    condition.setIdentifier(identifier);
    ASSERT_TRUE(
        scp.findStudy(&results, &identifier, nullptr, dicomfix::dictionary(), "KYCLIENT", 16384, false));
    ASSERT_EQ(results.size(), 1u);
    StudyInfo* study = results[0];

    // Level 0 succeeds without adding anything to the study.
    scp.queryLevel = 0;
    EXPECT_TRUE(scp.findSeries(study, nullptr, dicomfix::dictionary(), "KYCLIENT", 16384, false));
    EXPECT_EQ(study->getChildCount(), 0u);
    scp.queryLevel = 1;
    ASSERT_TRUE(scp.findSeries(study, nullptr, dicomfix::dictionary(), "KYCLIENT", 16384, false));
    EXPECT_EQ(study->getChildCount(), 2u);
    // Empties the study, so that the two children counted after the next query come from that
    // query alone.
    study->clearChildren(false);

    // Level 2 gives the series their images as well, which the image counts below rely on.
    scp.queryLevel = 2;
    ASSERT_TRUE(scp.findSeries(study, nullptr, dicomfix::dictionary(), "KYCLIENT", 16384, false));
    ASSERT_EQ(study->getChildCount(), 2u);
    std::map<std::string, int> images;
    for (unsigned i = 0; i < study->getChildCount(); ++i) {
        auto* series = dynamic_cast<SeriesInfo*>(study->getChild(i));
        ASSERT_NE(series, nullptr);
        images[series->getValue(SeriesColumn::SeriesIuid).str()] = series->getImageCount();
    }
    // Not every optional key comes back from dcmqrscp; the frame count does not, so the
    // three-frame image stays one record here.
    EXPECT_EQ(images["2.25.11.2"], 1);
    // The series has three instances; counting the frames of the last one separately would give 1
    // + 1 + 3 = 5. The lower bound accepts both, as the result depends on the optional keys a peer
    // returns.
    EXPECT_GE(images["2.25.11.1"], 3);
}

TEST_F(DcmqrscpTest, MoveSendsWhatMovescuSends) {
    // The store is shared by the suite, so files from an earlier move would otherwise be counted
    // here.
    store->clear();
    struct CountingMove : CMoveSCU {
        using CMoveSCU::CMoveSCU;
        bool onProgress() override {
            ++calls;
            return true;
        }
        int calls = 0;
    } move(nullptr, dicomfix::dictionary(), "2.25.11", "KYCLIENT", "STORESCP", "QRSCP", "127.0.0.1",
           peer->port());
    ASSERT_TRUE(move.run(0, 16384, 10000, 30000, false, false)) << move.getStatusDetail();
    EXPECT_GE(move.calls, 1);
    // Both counters come from one answer and share out the four images between them, for example 1
    // remaining and 3 completed. The sum holds whichever pending answer was the last.
    EXPECT_EQ(move.getRemaining() + move.getCompleted(), static_cast<int>(corpus->study1Sops.size()))
        << "the last pending answer's counters";
    // storescp is a separate receiver whose files may become visible only after the move has
    // ended, so the test waits for the expected number.
    ASSERT_TRUE(kytest::waitUntil([&] { return store->received().size() >= corpus->study1Sops.size(); }));
    const std::vector<std::string> ours = store->received();
    EXPECT_EQ(ours, corpus->study1Sops);

    // Our list was copied above, so the store can be emptied and the same move repeated with the
    // reference tool.
    store->clear();
    // Uses the same titles, destination and study as our move, which leaves the client as the only
    // difference between the two runs.
    const kytest::RunResult moved =
        kytest::run({"movescu", "-S", "-aet", "KYCLIENT", "-aec", "QRSCP", "-aem", "STORESCP", "-k",
                     "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID=2.25.11", "127.0.0.1",
                     std::to_string(peer->port())});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    ASSERT_TRUE(kytest::waitUntil([&] { return store->received().size() >= corpus->study1Sops.size(); }));
    EXPECT_EQ(store->received(), ours);
}

TEST_F(DcmqrscpTest, PeerFailuresGiveTheirStatuses) {
    // The association itself succeeds, but the peer does not know the destination title NOWHERE,
    // so the failure arrives as the status of the C-MOVE answer.
    CMoveSCU unknown(nullptr, dicomfix::dictionary(), "2.25.11", "KYCLIENT", "NOWHERE", "QRSCP", "127.0.0.1",
                     peer->port());
    EXPECT_FALSE(unknown.run(0, 16384, 10000, 10000, false, false));
    EXPECT_EQ(unknown.getStatus(), kDimseFailureStatus);
    EXPECT_EQ(unknown.getStatusText(), "Cannot acquire");
    const std::string detail = unknown.getStatusDetail();
    // Needed before the next line: npos + 1 wraps round to 0, and the first letter of the text
    // would be compared instead of the status code.
    ASSERT_NE(detail.find('\n'), std::string::npos);
    // The line after the break starts with the status in hexadecimal; refusals of a C-MOVE, such
    // as A801 for an unknown destination, begin with A.
    EXPECT_EQ(detail.substr(detail.find('\n') + 1, 1), "A") << detail;

    SFDicomFile identifier(dicomfix::dictionary());
    StudyInfoList results(true);
    // The identifier can stay empty, because the peer turns down the unknown title while the
    // association is being set up and no query is sent.
    CFindSCUStudy wrongAE(nullptr, dicomfix::dictionary(), &identifier, "KYCLIENT", "WRONGAE", "127.0.0.1",
                          peer->port(), &results, &scp);
    EXPECT_FALSE(wrongAE.run(0, 16384, 10000, 10000, false, false));
    EXPECT_EQ(wrongAE.getStatus(), kDimseRejected);

    // A second peer of its own, so that refusing associations does not disturb the one shared by
    // the suite.
    nettest::QrScp refusing({}, store->port(), {"--refuse"});
    CFindSCUStudy refused(nullptr, dicomfix::dictionary(), &identifier, "KYCLIENT", "QRSCP", "127.0.0.1",
                          refusing.port(), &results, &scp);
    EXPECT_FALSE(refused.run(0, 16384, 10000, 10000, false, false));
    EXPECT_EQ(refused.getStatus(), kDimseRejected);
    EXPECT_EQ(refused.getStatusText(), "The connection has been denied");
}

} // namespace
