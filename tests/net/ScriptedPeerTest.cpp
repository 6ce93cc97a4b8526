// The engine, the requester and the C-FIND and C-MOVE users against the scripted peer: wire
// bytes, answers, and every hostile or failing exchange ending with its status and the socket
// closed.

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/LogWriter.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementGroup.h"
#include "net/CFindSCU.h"
#include "net/CFindSCUImage.h"
#include "net/CFindSCUStudy.h"
#include "net/CMoveSCU.h"
#include "net/NetTestSupport.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/AnswerBounds.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

using nettest::Pdu;
using nettest::ScriptedPeer;

// The Study Root C-FIND class, which BulkSender proposes as its context.
constexpr const char* kStudyRoot = "1.2.840.10008.5.1.4.1.2.2.1";

/// A study-level C-FIND that keeps its answers.
class KeepingFind : public CFindSCU {
public:
    // The identifier is passed as a plain pointer, so the test that made it keeps it alive until
    // the run is over.
    KeepingFind(SFDicomFile* identifier, int port, const std::string& callingAE = "KYCLIENT",
                const std::string& calledAE = "PEER", LogWriter* logger = nullptr)
        : CFindSCU(logger, dicomfix::dictionary(), identifier, 1, callingAE, calledAE, "127.0.0.1", port) {}
    bool onResult(SFDicomFile& answer) override {
        // The answer is handed over by reference for this call; the clone is what tests can still
        // read once run() has returned.
        answers.push_back(answer.clone(false));
        return true;
    }
    std::vector<std::unique_ptr<SFDicomFile>> answers;
};

/// A C-MOVE that records its progress calls.
class CountingMove : public CMoveSCU {
public:
    explicit CountingMove(int port)
        : CMoveSCU(nullptr, dicomfix::dictionary(), "1.2.3.4", "KYCLIENT", "STORESCP", "PEER", "127.0.0.1",
                   port) {}
    bool onProgress() override {
        // The pair is remaining first, completed second, which is the order the expected lists
        // use.
        progress.push_back({getRemaining(), getCompleted()});
        return true;
    }
    std::vector<std::pair<int, int>> progress;
};

// Holds a wildcard patient ID to match on and an empty Study Instance UID, which asks the peer to
// return that value.
std::unique_ptr<SFDicomFile> studyIdentifier() {
    auto identifier = std::make_unique<SFDicomFile>(dicomfix::dictionary());
    identifier->setString(0x0010, 0x0020, "LO", "PID*");
    identifier->setString(0x0020, 0x000D, "UI", "");
    return identifier;
}

// Proposes a maximum PDU length of 16384. The receive time-out is the one a test shortens when the
// peer is expected to fall silent.
bool runFind(KeepingFind& find, int receiveTimeoutMs = 5000) {
    return find.run(0, 16384, 5000, receiveTimeoutMs, false, false);
}

/// The items of an association PDU body after its 68 fixed bytes: (type, value).
std::vector<std::pair<int, std::string>> items(const std::string& body) {
    std::vector<std::pair<int, std::string>> out;
    // The 68 bytes are version and reserved (2 + 2), the two AE titles (16 + 16) and 32 reserved.
    // Each item then has a type byte, a reserved byte and a two-byte big-endian length, so the
    // next one starts 4 + length further on.
    for (std::size_t at = 68; at + 4 <= body.size();) {
        // The bytes are made unsigned before they are combined; a plain char of 0x80 or more could
        // otherwise be negative and spoil the length.
        const std::size_t length = (std::uint8_t(body[at + 2]) << 8) | std::uint8_t(body[at + 3]);
        out.push_back({std::uint8_t(body[at]), body.substr(at + 4, length)});
        at += 4 + length;
    }
    return out;
}

// One good exchange checked from both ends: the answers the client kept, and then the PDUs the
// peer received, from the association request to the release.
TEST(ScriptedPeerTest, FindSendsThePartsWireBytesAndKeepsEveryAnswer) {
    ScriptedPeer peer("ok");
    auto identifier = studyIdentifier();
    // The calling title has 20 characters on purpose, four more than the field holds.
    KeepingFind find(identifier.get(), peer.port(), "ABCDEFGHIJKLMNOPQRST", "PEER");
    ASSERT_TRUE(runFind(find));
    EXPECT_EQ(find.getStatus(), kDimseCompleted);
    ASSERT_EQ(find.answers.size(), 2u);
    EXPECT_EQ(find.answers[1]->getTrimmedString(0x0020, 0x000D), "1.2.3.2");

    const std::vector<Pdu> pdus = peer.received();
    ASSERT_TRUE(peer.ended()) << "the client closed the connection";
    ASSERT_GE(pdus.size(), 3u);
    const std::string& rq = pdus[0].body;
    ASSERT_EQ(pdus[0].type, 1);
    // The called title starts after the version and two reserved bytes, at 4, and the calling
    // title follows 16 bytes later, at 20.
    EXPECT_EQ(rq.substr(4, 16), "PEER            ") << "padded with spaces";
    EXPECT_EQ(rq.substr(20, 16), "ABCDEFGHIJKLMNOP") << "cut to 16";
    const auto found = items(rq);
    // Application context, one presentation context (0x20) and user information (0x50), in this
    // order.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].second, "1.2.840.10008.3.1.1.1");
    EXPECT_EQ(found[1].first, 0x20);
    // The number fits 4 fixed bytes, 31 for a 27-character abstract syntax UID with its header,
    // and 21 + 23 + 23 for transfer syntax UIDs of 17, 19 and 19 characters. A syntax added to or
    // dropped from the proposal changes it.
    EXPECT_EQ(found[1].second.size(), 102u) << "context item length";
    ASSERT_EQ(found[2].first, 0x50);
    std::vector<int> subItems;
    const std::string& user = found[2].second;
    // Sub-items have the same four-byte header as items, so the walk is the same, but it starts at
    // 0 because the item header was already cut off.
    for (std::size_t at = 0; at + 4 <= user.size();) {
        subItems.push_back(std::uint8_t(user[at]));
        at += 4 + ((std::uint8_t(user[at + 2]) << 8) | std::uint8_t(user[at + 3]));
    }
    // Maximum length, implementation class UID, asynchronous operations window and implementation
    // version name.
    EXPECT_EQ(subItems, (std::vector<int>{0x51, 0x52, 0x53, 0x55}));
    // The first sub-item's value follows its four-byte header; 00 00 40 00 in big endian is
    // 0x4000, or 16384.
    EXPECT_EQ(user.substr(4, 4), std::string("\x00\x00\x40\x00", 4)) << "16384 proposed";

    // The C-FIND-RQ: command and identifier in one PDU, group length 76.
    ASSERT_EQ(pdus[1].type, 4);
    const auto pdvs = nettest::splitPdvs(pdus[1].body);
    ASSERT_EQ(pdvs.size(), 2u);
    // In the control byte bit 0 marks a command and bit 1 the last fragment. So 3 is a complete
    // command and the 2 below a complete data set.
    EXPECT_EQ(pdvs[0].control, 3);
    // The command is implicit little endian: four bytes of tag, four of length, then the value of
    // the group length at offset 8. 0x4C is 76.
    EXPECT_EQ(pdvs[0].data.substr(8, 4), std::string("\x4C\x00\x00\x00", 4));
    EXPECT_EQ(pdvs[1].control, 2);
    EXPECT_EQ(pdus.back().type, 5) << "A-RELEASE-RQ last";
}

// A null statusText leaves that check out, and an empty detail matches whatever text there is.
struct FailureCase {
    const char* scenario;
    int status;
    const char* detail; ///< start of the detail text
    const char* statusText;
};

// Each scenario is a fresh peer that breaks the exchange in its own way, and the same C-FIND has
// to end with the listed status and text.
TEST(ScriptedPeerTest, HostileAndFailingPeersEndWithTheirStatusAndAClosedSocket) {
    // Texts are compared letter for letter, spelling included. Item types appear in decimal, so 82
    // is sub-item 0x52 and 85 is item 0x55; the length 4294967280 is 0xFFFFFFF0.
    const FailureCase cases[] = {
        {"reject", kDimseRejected, "", "The connection has been denied"},
        {"reject-context", kDimseRejected, "Associate rejected.\n SCP: PEER(127.0.0.1:", nullptr},
        {"subitem-past", kDimseBadPdu,
         "DIMSE Recieve error\nInvalid responce\nuser information sub-item 82 past its item", nullptr},
        {"subitem-header-past", kDimseBadPdu,
         "DIMSE Recieve error\nInvalid responce\nuser information sub-item header past its item", nullptr},
        {"item-header-past", kDimseBadPdu,
         "DIMSE Recieve error\nInvalid responce\nassociation item header past its PDU", nullptr},
        {"item-past", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nassociation item 85 past its PDU",
         nullptr},
        {"ac-length-past", kDimseReceiveFailed, "DIMSE Recieve error.\nInvalid recieve data", nullptr},
        {"huge-length", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nPDU type 4 of 4294967280",
         nullptr},
        {"huge-control", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nPDU type 2 of 70000", nullptr},
        {"silence", kDimseReceiveFailed, "DIMSE Recieve error.", "Failed to receive a reply"},
        {"status-A700-comment", kDimseFailureStatus, "Invalid C-FIND responce\nA700:Out of resources",
         "Cannot be searched"},
        {"status-A700", kDimseFailureStatus, "Invalid C-FIND responce\nA700:(no reson)", nullptr},
        {"status-B000", kDimseFailureStatus, "Invalid C-FIND responce\nB000:", nullptr},
        {"fragment-other-kind", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nPDV fragment", nullptr},
        {"pdv-short", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nPDV length 1", nullptr},
        {"pdv-past", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nPDV length 400", nullptr},
        {"type8", kDimseBadPdu, "DIMSE Recieve error\nInvalid responce\nUnknown command(8)",
         "Incorrect answer content"},
        {"abort", kDimseAborted, "", "The connection has been disconnected"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        ScriptedPeer peer(c.scenario);
        auto identifier = studyIdentifier();
        KeepingFind find(identifier.get(), peer.port());
        // The short receive time-out keeps the silent peer from holding up the test for the usual
        // five seconds.
        EXPECT_FALSE(runFind(find, 800));
        EXPECT_EQ(find.getStatus(), c.status) << std::hex << find.getStatus();
        // rfind from position 0 returns 0 exactly when the text starts with detail. The rest of
        // the text is left open because parts of it, such as the port, change from run to run.
        EXPECT_EQ(find.getStatusDetail().rfind(c.detail, 0), 0u) << find.getStatusDetail();
        if (c.statusText) {
            EXPECT_EQ(find.getStatusText(), c.statusText);
        }
        const std::vector<Pdu> pdus = peer.received();
        EXPECT_TRUE(peer.ended()) << "socket closed";
        ASSERT_FALSE(pdus.empty());
        // Expected for the scenarios where the peer rejected or aborted as well, so the client's
        // last PDU is the same on all these paths.
        EXPECT_EQ(pdus.back().type, 7) << "A-ABORT last";
    }
}

// The log follows the association: its request, the peer's acceptance and the release.
TEST(ScriptedPeerTest, TheAssociationAndItsReleaseAreLogged) {
    // Declared outside the inner block so that the directory outlives the LogWriter; the log is
    // read after the writer is gone.
    kytest::TempDir dir;
    {
        LogWriter log(LOG_DEBUG, dir.path().c_str(), "net", 30);
        ScriptedPeer peer("ok");
        auto identifier = studyIdentifier();
        KeepingFind find(identifier.get(), peer.port(), "KYCLIENT", "PEER", &log);
        ASSERT_TRUE(runFind(find));
    }
    std::string text;
    // Reads whatever files the writer made, so the test does not depend on how they are named or
    // how many there are.
    for (const std::string& name : kytest::namesIn(dir.path()))
        text += kytest::readFile(dir.file(name));
    // Each a debug line, in order, the peer named on the line after it.
    std::size_t at = 0;
    for (const char* line : {"Associate sended", "Associate accepted.", "Sended release request."}) {
        // The search starts where the previous text was found, so a text that appears earlier than
        // its predecessor is not accepted.
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in\n" << text;
        // On the first line rfind gives npos, and adding 1 wraps that to 0, the start of the text.
        const std::size_t lineStart = text.rfind('\n', at) + 1;
        EXPECT_NE(text.substr(lineStart, at - lineStart).find("DEBUG"), std::string::npos) << line;
        const std::size_t nextLine = text.find('\n', at) + 1;
        // The peer's name must come before the end of the following line. A missing name gives
        // npos, which is not less than any position, so that fails too.
        EXPECT_LT(text.find("SCP: PEER(127.0.0.1:", at), text.find('\n', nextLine)) << line;
    }
}

// However the peer splits or packs its messages, the client has to deliver the same complete
// answers. Two scenarios also check how the client's own request changes with what the peer
// accepted.
TEST(ScriptedPeerTest, AnswersSplitOrPackedInAnyWayAreAllTaken) {
    const struct {
        const char* scenario;
        std::vector<std::string> uids;
    } cases[] = {
        {"ff01", {"1.2.3.9"}},       {"several-pdvs", {"1.2.3.1", "1.2.3.2"}},
        {"fragments", {"1.2.3.77"}}, {"fragment-then-pdv", {"1.2.3.78"}},
        {"no-user-info", {"1.2.3"}}, {"big-endian", {"1.2.3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ScriptedPeer peer(c.scenario);
        auto identifier = studyIdentifier();
        KeepingFind find(identifier.get(), peer.port());
        EXPECT_TRUE(runFind(find)) << find.getStatusDetail();
        std::vector<std::string> uids;
        for (const auto& answer : find.answers)
            uids.push_back(answer->getTrimmedString(0x0020, 0x000D));
        // Comparing whole lists checks the number and the order of the answers along with their
        // UIDs.
        EXPECT_EQ(uids, c.uids);
        const std::vector<Pdu> pdus = peer.received();
        ASSERT_GE(pdus.size(), 2u);
        const std::string scenario = c.scenario;
        // The name shows that the fragments were joined into a readable value, beyond the UID
        // compared above.
        if (scenario == "fragments") {
            EXPECT_EQ(find.answers[0]->getTrimmedString(0x0010, 0x0010), "FRAGMENTED^NAME");
        }
        if (scenario == "no-user-info") {
            // No peer maximum: the command PDU alone, then the whole identifier in one PDU.
            ASSERT_EQ(nettest::splitPdvs(pdus[1].body).size(), 1u);
            const auto data = nettest::splitPdvs(pdus[2].body);
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].control, 2);
        }
        if (scenario == "big-endian") {
            const auto pdvs = nettest::splitPdvs(pdus[1].body);
            ASSERT_EQ(pdvs.size(), 2u);
            // The first group is 0x0008, written 00 08 in big endian and 08 00 in little. The
            // identifier made here holds groups 0010 and 0020 alone, so this element was added by
            // the query.
            EXPECT_EQ(pdvs[1].data.substr(0, 2), std::string("\x00\x08", 2)) << "identifier in big endian";
            EXPECT_EQ(pdvs[0].data.substr(0, 2), std::string("\x00\x00", 2));
            // Group 0000 looks the same in either byte order, so the group length decides: its low
            // byte 0x4C comes first.
            EXPECT_EQ(pdvs[0].data.substr(8, 1), "\x4C") << "command stays little endian";
        }
    }
}

// The series of an image can return after another series has come between, so grouping has to look
// at all series found so far and not just at the latest one.
TEST(ScriptedPeerTest, ImageAnswersAreGroupedBySeriesAcrossTheWholeAnswer) {
    ScriptedPeer peer("images");
    StudyInfo study(kSourceDicomPeer);
    SFDicomFile identifier(dicomfix::dictionary());
    CFindSCUImage find(nullptr, dicomfix::dictionary(), &identifier, "KYCLIENT", "PEER", "127.0.0.1",
                       peer.port(), &study);
    ASSERT_TRUE(find.run(0, 16384, 5000, 5000, false, false)) << find.getStatusDetail();
    // The identifier was passed in empty; the query level is set by the query itself.
    EXPECT_EQ(identifier.getTrimmedString(0x0008, 0x0052), "IMAGE");
    ASSERT_EQ(study.getChildCount(), 2u) << "S1, S1, S2, S1 is two series";
    auto* first = dynamic_cast<SeriesInfo*>(study.getChild(0));
    auto* second = dynamic_cast<SeriesInfo*>(study.getChild(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getImage(0)->getAttribute(ImageAttribute::SeriesInstanceUid), "1.9.1");
    // The multi-frame image counts with its five frames, next to two single images of the same
    // series.
    EXPECT_EQ(first->getImageCount(), 2 + 5) << "two images and a five-frame image with its frames";
    EXPECT_EQ(second->getImageCount(), 1);
}

TEST(ScriptedPeerTest, AnAnswerPastItsRecordOrMessageBoundStopsTheQuery) {
    // A peer answering without end would otherwise fill memory until the answer's time bound.
    const auto findStudies = [](const char* scenario, StudyInfoList& studies) {
        ScriptedPeer peer(scenario);
        auto identifier = studyIdentifier();
        CFindSCUStudy find(nullptr, dicomfix::dictionary(), identifier.get(), "KYCLIENT", "PEER", "127.0.0.1",
                           peer.port(), &studies, nullptr);
        EXPECT_FALSE(find.run(0, 16384, 5000, 5000, false, false)) << scenario;
        return find.getStatus();
    };
    {
        StudyInfoList studies(true);
        EXPECT_EQ(findStudies("studies-past", studies), kDimseStopped);
        // The records taken up to the bound stay in the list; the query stops without clearing
        // them.
        EXPECT_EQ(studies.size(), answer_bounds::kMaxAnswerRecords);
    }
    {
        StudyInfoList studies(true);
        EXPECT_EQ(findStudies("message-past", studies), kDimseBadPdu)
            << "a message past its bound is malformed";
        EXPECT_TRUE(studies.empty());
    }
    // The third bound is on frames: here the records come from a multi-frame image and not from
    // the number of answers.
    ScriptedPeer peer("frames-past");
    StudyInfo study(kSourceDicomPeer);
    SFDicomFile identifier(dicomfix::dictionary());
    CFindSCUImage find(nullptr, dicomfix::dictionary(), &identifier, "KYCLIENT", "PEER", "127.0.0.1",
                       peer.port(), &study);
    EXPECT_FALSE(find.run(0, 16384, 5000, 5000, false, false));
    EXPECT_EQ(find.getStatus(), kDimseStopped);
    ASSERT_EQ(study.getChildCount(), 1u);
    // One image taken before remains. The image past the bound is left out as a whole, not cut
    // down to the frames that would still fit.
    EXPECT_EQ(dynamic_cast<SeriesInfo*>(study.getChild(0))->getImageCount(), 1)
        << "the image whose frames pass the bound is not taken";
}

TEST(ScriptedPeerTest, MoveCountsPendingAnswersAndFailsOnFailureStatuses) {
    {
        ScriptedPeer peer("move");
        CountingMove move(peer.port());
        ASSERT_TRUE(move.run(0, 16384, 5000, 5000, false, false)) << move.getStatusDetail();
        // The pairs always add up to 4: with four sub-operations in all, each report moves one
        // from remaining to completed.
        EXPECT_EQ(move.progress, (std::vector<std::pair<int, int>>{{3, 1}, {2, 2}, {1, 3}, {0, 4}}));
        EXPECT_EQ(move.getStatus(), kDimseCompleted);
    }
    // A status of B000 ends the move as a failure just as A702 does. Without a comment from the
    // peer the detail carries a fixed text after the code.
    const struct {
        const char* scenario;
        const char* detail;
    } cases[] = {{"move-B000", "Invalid C-MOVE responce\nB000:"},
                 {"move-A702", "Invalid C-MOVE responce\nA702:no reson"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ScriptedPeer peer(c.scenario);
        CountingMove move(peer.port());
        EXPECT_FALSE(move.run(0, 16384, 5000, 5000, false, false));
        EXPECT_EQ(move.getStatus(), kDimseFailureStatus);
        EXPECT_EQ(move.getStatusText(), "Cannot acquire");
        EXPECT_EQ(move.getStatusDetail().rfind(c.detail, 0), 0u) << move.getStatusDetail();
    }
}

TEST(ScriptedPeerTest, APeerThatDribblesBytesIsEndedByTheAnswerBound) {
    // A byte every 100 ms never lets the 1 s silence time-out pass; the 1.5 s bound of the whole
    // answer ends it as a time-out would, for C-FIND and C-MOVE alike.
    for (const char* scenario : {"dribble", "move-dribble"}) {
        SCOPED_TRACE(scenario);
        ScriptedPeer peer(scenario);
        auto identifier = studyIdentifier();
        // Both users are built for the one port, but just the one chosen below runs.
        KeepingFind find(identifier.get(), peer.port());
        CountingMove move(peer.port());
        // The cast brings one branch to the base class, so that both branches share a type and the
        // reference binds to the object itself.
        DIMSESCU& user = std::string(scenario) == "dribble" ? static_cast<DIMSESCU&>(find) : move;
        user.setAnswerTimeoutMs(1500);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(user.run(0, 16384, 5000, 1000, false, false));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The lower limit leaves 100 ms of tolerance under the bound of 1500. The upper limit lies
        // below the peer's 8 s, so passing it shows that the client ended the exchange.
        EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
        EXPECT_LT(elapsed, std::chrono::milliseconds(6000)); // the peer dribbles for 8 s
        EXPECT_EQ(user.getStatus(), kDimseReceiveFailed) << std::hex << user.getStatus();
        EXPECT_EQ(user.getStatusDetail().rfind("DIMSE Recieve error.", 0), 0u) << user.getStatusDetail();
        const std::vector<Pdu> pdus = peer.received();
        ASSERT_FALSE(pdus.empty());
        EXPECT_EQ(pdus.back().type, 7) << "A-ABORT last";
    }
}

// The same move runs with and without the patient keys, and the identifier is read from the bytes
// the peer received.
TEST(ScriptedPeerTest, MoveIdentifierHoldsPatientKeysOnlyWhenAsked) {
    for (bool keys : {false, true}) {
        ScriptedPeer peer("move");
        CountingMove move(peer.port());
        move.setPatientKeys(keys);
        ASSERT_TRUE(move.run(0, 16384, 5000, 5000, false, false));
        // PDU 0 is the association request, so 1 is the C-MOVE request; of its two PDVs the first
        // is the command and the second the identifier.
        const auto pdvs = nettest::splitPdvs(peer.received().at(1).body);
        ASSERT_EQ(pdvs.size(), 2u);
        SFCommand identifier; // a plain implicit VR little endian parse of the identifier
        ASSERT_TRUE(identifier.read(dicomfix::dictionary(),
                                    reinterpret_cast<const std::uint8_t*>(pdvs[1].data.data()),
                                    pdvs[1].data.size()));
        std::size_t elements = 0;
        // Counting all elements over all groups also catches a key that nobody expected, which
        // looking up known tags would not.
        for (std::size_t g = 0; g < identifier.getGroupCount(); ++g)
            elements += identifier.getGroupAt(g)->getElementCount();
        // Two elements without the patient keys and four with them.
        EXPECT_EQ(elements, keys ? 4u : 2u);
        EXPECT_EQ(identifier.getTrimmedString(0x0020, 0x000D), "1.2.3.4");
    }
}

/// Sends one command with a data set of a given size, then releases.
class BulkSender : public DIMSESCU {
public:
    BulkSender(int port, std::size_t size)
        : DIMSESCU(nullptr, dicomfix::dictionary(), "KYCLIENT", "PEER", "127.0.0.1", port),
          m_data(false, 4096) {
        // A single context with implicit VR little endian alone.
        m_contexts.add(kStudyRoot, "1.2.840.10008.1.2");
        // The content has no DICOM structure; what counts is its length, which the fragmenting
        // test adds up.
        std::string bytes(size, 'x');
        m_data.write(bytes.data(), bytes.size());
    }
    // Sends its message as soon as the association is accepted. The base class has to take the
    // acceptance in first, and if it refuses, nothing is sent.
    bool onAssociateAC(const std::uint8_t* body, std::size_t length) override {
        if (!DIMSESCU::onAssociateAC(body, length))
            return false;
        SFCommand command;
        // 0x0020 is the command field of a C-FIND request. The data set type in 0000,0800 may be
        // anything but 0x0101, which would announce that no data set follows.
        command.setUShort(0x0000, 0x0100, "US", 0x0020);
        command.setUShort(0x0000, 0x0800, "US", 0x0102);
        // The release is requested only once the message went out; a failed send is returned as it
        // is.
        return sendMessage(1, &command, &m_data) && release();
    }

private:
    ExpandBuffer m_data;
};

TEST(ScriptedPeerTest, DataSetsLongerThanThePeersMaximumAreFragmented) {
    ScriptedPeer peer("bulk");
    BulkSender sender(peer.port(), 40000);
    ASSERT_TRUE(sender.run(0, 16384, 5000, 5000, false, false)) << sender.getStatusDetail();
    const auto pdus = peer.received();
    std::vector<std::pair<std::size_t, int>> pieces;
    // Starts behind the association request and takes the P-DATA PDUs (type 4), which leaves out
    // the release at the end.
    for (std::size_t i = 1; i < pdus.size(); ++i)
        if (pdus[i].type == 4)
            for (const auto& pdv : nettest::splitPdvs(pdus[i].body))
                pieces.push_back({pdv.data.size(), pdv.control});
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].second, 3) << "the command alone";
    // A PDV spends 6 bytes on its length, context ID and control byte, so 16384 leaves 16378 for
    // data. 40000 bytes make 16378 + 16378 + 7244; the control byte is 0 while more follows and 2
    // on the last piece.
    EXPECT_EQ(pieces[1], (std::pair<std::size_t, int>{16378, 0}));
    EXPECT_EQ(pieces[2], (std::pair<std::size_t, int>{16378, 0}));
    EXPECT_EQ(pieces[3], (std::pair<std::size_t, int>{7244, 2}));
}

TEST(ScriptedPeerTest, DumpHoldsOnePrivateRecordPerPdu) {
    kytest::TempDir home;
    // Sends the dump into the temporary directory, and the previous value of the variable returns
    // when the test ends.
    kytest::ScopedEnv env("KY_HOME", home.path());
    ScriptedPeer peer("ok");
    auto identifier = studyIdentifier();
    KeepingFind find(identifier.get(), peer.port());
    ASSERT_TRUE(find.run(0, 16384, 5000, 5000, true, false));
    const std::string path = find.getDumpPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(home.path() + "dump/", 0), 0u) << path;
    // Readable and writable by the owner alone, since a dump holds the exchanged data sets as they
    // are.
    EXPECT_EQ(kytest::fileMode(path) & 0777, 0600u);
    const std::string dump = kytest::readFile(path);
    std::vector<std::pair<char, int>> records;
    // A record is a 26-byte header followed by the PDU. The header holds the direction, 'S' or
    // 'R', at offset 18 and the PDU's size in little endian at 22.
    for (std::size_t at = 0; at + 26 <= dump.size();) {
        const std::uint32_t length = std::uint8_t(dump[at + 22]) | (std::uint8_t(dump[at + 23]) << 8) |
                                     (std::uint8_t(dump[at + 24]) << 16) |
                                     (std::uint32_t(std::uint8_t(dump[at + 25])) << 24);
        ASSERT_LE(at + 26 + length, dump.size());
        // The PDU's own length field starts two bytes into it and is big endian. It does not count
        // the six bytes of the PDU header, hence the 6 added below.
        const std::uint32_t pduLength = (std::uint32_t(std::uint8_t(dump[at + 28])) << 24) |
                                        (std::uint8_t(dump[at + 29]) << 16) |
                                        (std::uint8_t(dump[at + 30]) << 8) | std::uint8_t(dump[at + 31]);
        EXPECT_EQ(length, pduLength + 6);
        records.push_back({dump[at + 18], std::uint8_t(dump[at + 26])});
        at += 26 + length;
    }
    // The smallest number that holds the association request and acceptance, a query and the
    // closing release reply (type 6).
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0], (std::pair<char, int>{'S', 1}));
    EXPECT_EQ(records[1], (std::pair<char, int>{'R', 2}));
    EXPECT_EQ(records.back(), (std::pair<char, int>{'R', 6}));
}

TEST(ScriptedPeerTest, BlankCallingAETitleIsNeverSent) {
    for (const char* calling : {"", "    "}) {
        auto identifier = studyIdentifier();
        // Nothing listens on this port, so the status would be a failed connection in any case;
        // the detail text is what shows that the blank title was the reason. A title of spaces
        // counts as blank.
        KeepingFind find(identifier.get(), kytest::freeLoopbackPort(), calling);
        EXPECT_FALSE(runFind(find));
        EXPECT_EQ(find.getStatus(), kDimseConnectFailed);
        EXPECT_NE(find.getStatusDetail().find("No calling AE title"), std::string::npos);
    }
    // With a proper title the same kind of port gives the same status, now from the connection
    // attempt itself.
    auto identifier = studyIdentifier();
    KeepingFind refused(identifier.get(), kytest::freeLoopbackPort());
    EXPECT_FALSE(runFind(refused));
    EXPECT_EQ(refused.getStatus(), kDimseConnectFailed);
    EXPECT_EQ(refused.getStatusText(), "The connection has failed");
}

} // namespace
