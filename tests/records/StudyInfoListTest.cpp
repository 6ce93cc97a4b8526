#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/columns/KeyHash.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "records/study/StudySourceNames.h"
#include "records/study/StudyUnifyFilter.h"
#include "support/TestSupport.h"

namespace study_info_list_test {

struct Row {
    int source;
    const char* uid;
    const char* serverUid = "";
    const char* patient = "";
    const char* date = "";
    const char* time = "";
    const char* server = "";
    const char* accession = "";
    const char* ae = "";
};

StudyInfo* makeStudy(const Row& row) {
    auto* study = new StudyInfo(row.source);
    study->setValue(StudyColumn::StudyIuid, row.uid);
    study->setServerStudyUID(row.serverUid);
    study->setValue(StudyColumn::PatientId, row.patient);
    study->setValue(StudyColumn::StudyDateReceived, row.date);
    study->setValue(StudyColumn::StudyTimeReceived, row.time);
    study->setValue(StudyColumn::ServerName, row.server);
    study->setValue(StudyColumn::AccessionNo, row.accession);
    study->setValue(StudyColumn::AeTitleReceived, row.ae);
    study->deriveDateTime();
    return study;
}

void fill(StudyInfoList& list, const std::vector<Row>& rows) {
    for (const Row& row : rows)
        list.push_back(makeStudy(row));
}

/// "uid@kind" of each entry in list order.
std::string describe(const StudyInfoList& list) {
    std::string text;
    for (const StudyInfo* study : list)
        text += (text.empty() ? "" : " ") + study->getValue(StudyColumn::StudyIuid) + "@" +
                std::to_string(study->getSourceKind());
    return text;
}

/// "status:server UID" of each entry in list order: what a matched record leaves on its entry.
std::string describeLinks(const StudyInfoList& list) {
    std::string text;
    for (const StudyInfo* study : list)
        text += std::to_string(study->getStatus()) + ":" + study->getServerStudyUID(false) + " ";
    return text;
}

struct MergeCase {
    const char* name;
    std::vector<Row> first;
    std::vector<Row> second;
    const char* expected;
};

class StudyListMerge : public ::testing::TestWithParam<MergeCase> {};

// The indexed search of merge must find what a walk from the front finds.
TEST_P(StudyListMerge, KeepsTheFirstEntryOfEachStudyAsAWalkFindsIt) {
    const MergeCase& c = GetParam();
    StudyInfoList list(true);
    fill(list, c.first);
    StudyInfoList other(true);
    fill(other, c.second);

    StudyInfoList walked(true);
    fill(walked, c.first);
    for (const StudyInfo* study : other) {
        const StudyInfo* byWalk = walked.findStudyByWalk(*study);
        StudyInfo* added = walked.addStudy(*study);
        if (byWalk) {
            EXPECT_EQ(added, byWalk) << c.name;
        }
    }
    list.merge(other);
    EXPECT_EQ(describe(list), c.expected) << c.name;
    EXPECT_EQ(describe(walked), c.expected) << c.name;
    // The entry a record matched took its links: the indexed merge must pick the walk's entry.
    EXPECT_EQ(describeLinks(list), describeLinks(walked)) << c.name;

    // Taking the records over gives the same list and leaves the other empty.
    StudyInfoList taking(true);
    fill(taking, c.first);
    StudyInfoList given(true);
    fill(given, c.second);
    taking.mergeTaking(given);
    EXPECT_EQ(describe(taking), c.expected) << c.name;
    EXPECT_TRUE(given.empty()) << c.name;
}

TEST(StudyListMerge, TakingMovesNewEntriesAndCopiesFromABorrowingList) {
    StudyInfoList list(true);
    fill(list, {{1, "1.1"}});
    StudyInfoList given(true);
    fill(given, {{1, "1.1"}, {1, "1.2"}});
    const StudyInfo* moved = given[1];
    list.mergeTaking(given);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], moved);

    StudyInfoList borrowing(false);
    StudyInfo kept(kSourceImageServer);
    kept.setValue(StudyColumn::StudyIuid, "1.3");
    borrowing.push_back(&kept);
    list.mergeTaking(borrowing);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NE(list[2], &kept);
    EXPECT_TRUE(borrowing.empty());
}

// A record an entry stands for is deleted as soon as it has been looked up and has given the
// entry its links: the entry keeps what it took when new records take the freed memory, and an
// answer handed over twice (a source that merges what it collected after each server) adds
// nothing the second time.
TEST(StudyListMerge, TakingDropsMatchedRecordsAtOnceAndAnEmptiedAnswerAddsNothing) {
    StudyInfoList list(true);
    fill(list, {{kSourceImageServer, "S1"}, {kSourceRegistered, "L2", "S2"}});
    StudyInfoList given(true);
    fill(given, {{kSourceRegistered, "L1", "S1"},
                 {kSourceImageServer, "S2", "", "P2"},
                 {kSourceDicomPeer, "S3"},
                 {kSourceDicomPeer, "S3", "", "again"}});
    const StudyInfo* moved = given[2];
    list.mergeTaking(given);
    EXPECT_TRUE(given.empty());
    StudyInfoList later(true);
    for (int i = 0; i < 20; ++i)
        later.push_back(makeStudy({kSourceRegistered, "N", "NEW-SERVER-UID-OF-A-LATER-RECORD"}));
    EXPECT_EQ(describe(list), "S1@1 L2@4 S3@5");
    EXPECT_EQ(describeLinks(list), "6:S1 1:S2 1:S3 ");
    EXPECT_TRUE(list[0]->hasLocalRegistration());
    EXPECT_EQ(list[2], moved);
    EXPECT_EQ(list[2]->getValue(StudyColumn::PatientId), "");

    list.mergeTaking(given);
    EXPECT_EQ(describe(list), "S1@1 L2@4 S3@5");
    list.merge(later);
    list.mergeTaking(later);
    EXPECT_EQ(describe(list), "S1@1 L2@4 S3@5 N@4");
    EXPECT_TRUE(later.empty());
}

/// A record that counts the deletions of its kind.
class CountedStudy : public StudyInfo {
public:
    CountedStudy(int kind, const std::string& uid, int& deleted) : StudyInfo(kind), m_deleted(deleted) {
        setValue(StudyColumn::StudyIuid, uid);
    }
    ~CountedStudy() override { ++m_deleted; }

private:
    int& m_deleted;
};

// The records an answer loses to entries go while the merge runs, a few behind their lookups:
// however many there are, every one is gone when it returns, after giving its entry its links.
TEST(StudyListMerge, TakingDeletesEveryDroppedRecordBeforeItReturns) {
    for (const int matched : {1, 7, 8, 9, 40}) {
        int deleted = 0;
        StudyInfoList list(true);
        StudyInfoList given(true);
        std::string links;
        std::string movedLinks;
        for (int i = 0; i < matched; ++i) {
            const std::string uid = "S" + std::to_string(i);
            list.push_back(makeStudy({kSourceImageServer, uid.c_str()}));
            auto* registration = new CountedStudy(kSourceRegistered, "L" + std::to_string(i), deleted);
            registration->setServerStudyUID(uid);
            given.push_back(registration);
            given.push_back(new CountedStudy(kSourceDicomPeer, "N" + std::to_string(i), deleted));
            links += "6:" + uid + " ";
            movedLinks += "1:N" + std::to_string(i) + " ";
        }
        list.mergeTaking(given);
        EXPECT_EQ(deleted, matched) << matched << " matched";
        EXPECT_EQ(describeLinks(list), links + movedLinks) << matched << " matched";
        EXPECT_TRUE(given.empty());
    }
}

const MergeCase kMergeCases[] = {
    {"two image servers", {{1, "1.1"}}, {{1, "1.1"}, {1, "1.2"}}, "1.1@1 1.2@1"},
    {"duplicates inside the added list", {}, {{5, "A"}, {8, "A"}, {2, "B"}, {5, "B"}}, "A@5 B@2"},
    {"registration found by its server UID", {{4, "L1", "S1"}}, {{1, "S1"}, {1, "L1"}}, "L1@4 L1@1"},
    {"registration with D matches through column 12", {{4, "S1", "D"}}, {{1, "S1"}}, "S1@4"},
    {"server entry takes a registration", {{1, "S1"}}, {{4, "L9", "S1"}}, "S1@1"},
    {"server entry and a registration without server UID", {{1, "S1"}}, {{4, "S1"}}, "S1@1"},
    {"registration skipped for another kind", {{4, "L1", "S1"}}, {{5, "S1"}, {5, "L1"}}, "L1@4 S1@5"},
    {"first match in list order",
     {{5, "X"}, {4, "L", "X"}, {1, "X"}},
     {{1, "X"}, {4, "Y", "X"}},
     "X@5 L@4 X@1"},
    {"registration before a server entry of the same UID", {{4, "R", "X"}, {1, "X"}}, {{1, "X"}}, "R@4 X@1"},
    {"registration matching an earlier registration", {{4, "R", "X"}}, {{4, "R", "Z"}}, "R@4"},
    {"a registration in the answer of its server record", {}, {{1, "S1"}, {4, "L9", "S1"}}, "S1@1"},
    {"a server record in the answer of its registration", {}, {{4, "L1", "S1"}, {1, "S1"}}, "L1@4"},
    {"empty UIDs are one study", {}, {{1, ""}, {5, ""}, {4, "", ""}, {4, "L", ""}}, "@1 L@4"},
    {"registration passes another kind for the server entry",
     {{5, "X"}, {1, "X"}},
     {{4, "L", "X"}},
     "X@5 X@1"},
};

INSTANTIATE_TEST_SUITE_P(Sources, StudyListMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

// Many lists of every kind, with UIDs met again within one list and across lists, registrations
// known by their server's UID or by "D": the index (which grows as it goes and looks records up
// a batch at a time) must keep what walks from the front keep.
TEST(StudyListMerge, LargeMixedMergesMatchTheWalk) {
    const int kinds[] = {kSourceImageServer, kSourceRegistered, kSourceDicomPeer, kSourceDicomWeb};
    StudyInfoList indexed(true);
    StudyInfoList walked(true);
    StudyInfoList taking(true);
    unsigned seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int source = 0; source < 6; ++source) {
        StudyInfoList answer(true);
        StudyInfoList given(true);
        for (int i = 0; i < 700; ++i) {
            const int kind = kinds[next() % 4];
            const std::string uid = "1.2.3." + std::to_string(next() % 900);
            const std::string server = kind == kSourceRegistered
                                           ? (next() % 3 == 0 ? "D" : "1.2.3." + std::to_string(next() % 900))
                                           : "";
            for (StudyInfoList* list : {&answer, &given})
                list->push_back(makeStudy({kind, uid.c_str(), server.c_str()}));
        }
        indexed.merge(answer);
        for (const StudyInfo* study : answer)
            walked.addStudy(*study);
        taking.mergeTaking(given);
    }
    ASSERT_GT(indexed.size(), 1000u);
    EXPECT_EQ(describe(indexed), describe(walked));
    EXPECT_EQ(describeLinks(indexed), describeLinks(walked));
    EXPECT_EQ(describe(taking), describe(walked));
    EXPECT_EQ(describeLinks(taking), describeLinks(walked));
}

// A record keeps the hash of its UID for the merge's lookups: a record whose UID was written
// again, in any way, and a copy of one, must be found under the UID it has now.
TEST(StudyListMerge, ARecordWhoseUidWasWrittenAgainIsFoundByItsNewUid) {
    struct Case {
        const char* name;
        void (*rewrite)(StudyInfo& study);
    };
    const Case cases[] = {
        {"setValue", [](StudyInfo& s) { s.setValue(StudyColumn::StudyIuid, "1.2.9"); }},
        {"setValueSameAs",
         [](StudyInfo& s) {
             s.setValue(StudyColumn::OrderComment, "1.2.9");
             s.setValueSameAs(StudyColumn::StudyIuid, StudyColumn::OrderComment);
         }},
        {"beginText in place",
         [](StudyInfo& s) {
             char* room = s.beginText(columnIndex(StudyColumn::StudyIuid), 5);
             std::string_view("1.2.9").copy(room, 5);
             s.endText(columnIndex(StudyColumn::StudyIuid), room, 5);
         }},
        {"copyFrom",
         [](StudyInfo& s) {
             const std::unique_ptr<StudyInfo> other(makeStudy({kSourceImageServer, "1.2.9"}));
             s.copyFrom(*other, false);
         }},
    };
    for (const Case& c : cases) {
        for (const bool taking : {false, true}) {
            StudyInfoList merged(true);
            fill(merged, {{kSourceImageServer, "1.2.9"}, {kSourceImageServer, "1.2.7"}});
            StudyInfoList answer(true);
            fill(answer, {{kSourceImageServer, "1.2.3.4.5"}});
            c.rewrite(*answer[0]);
            // A clone keeps what the record has.
            answer.push_back(answer[0]->clone(false));
            taking ? merged.mergeTaking(answer) : merged.merge(answer);
            EXPECT_EQ(describe(merged), "1.2.9@1 1.2.7@1") << c.name << (taking ? ", taking" : "");
        }
    }
}

// The index a list keeps from one merge to the next must follow what is done to the list in
// between: entries appended, the list reordered, entries taken out, the list emptied and filled
// again (new records may take the addresses of deleted ones).
TEST(StudyListMerge, AKeptIndexFollowsTheListBetweenMerges) {
    // Answers of image server records and local registrations, their UIDs from a small set.
    const auto answer = [](int from, int count) {
        auto list = std::make_unique<StudyInfoList>(true);
        for (int i = from; i < from + count; ++i) {
            const std::string uid = "1.9." + std::to_string(i % 40);
            const std::string patient = "P" + std::to_string(i % 7);
            list->push_back(makeStudy(
                {i % 3 == 0 ? kSourceRegistered : kSourceImageServer, uid.c_str(), "", patient.c_str()}));
        }
        return list;
    };
    const auto emptyOut = [](StudyInfoList& list) {
        for (StudyInfo* study : list)
            delete study;
        list.clear();
    };
    StudyInfoList indexed(true);
    StudyInfoList walked(true);
    const auto both = [&](const auto& change, int from, int count) {
        for (StudyInfoList* list : {&indexed, &walked})
            change(*list);
        const auto added = answer(from, count);
        indexed.merge(*added);
        for (const StudyInfo* study : *added)
            walked.addStudy(*study);
        EXPECT_EQ(describe(indexed), describe(walked));
    };
    both([](StudyInfoList&) {}, 0, 30);
    both([&](StudyInfoList& list) { list.addStudy(*answer(50, 5)->front()); }, 20, 30);
    both([](StudyInfoList& list) { list.sortStudies(); }, 10, 40);
    both(
        [](StudyInfoList& list) {
            delete list.front();
            list.erase(list.begin());
        },
        0, 45);
    both(
        [&](StudyInfoList& list) {
            emptyOut(list);
            const auto fresh = answer(100, 20);
            for (StudyInfo*& study : *fresh)
                list.push_back(std::exchange(study, nullptr));
        },
        90, 40);
    both([&](StudyInfoList& list) { list.push_back(makeStudy({kSourceDicomPeer, "1.9.77"})); }, 70, 20);
}

// Texts of one hash, of the lengths the lookup compares in different ways (shorter than a word,
// one word, whole words, a tail that overlaps the last word) and differing at the start, in the
// middle or at the end: the merge must tell them apart by their bytes, and still find each one.
TEST(StudyListMerge, UidsOfOneHashAreToldApartByTheirBytes) {
    const std::pair<const char*, const char*> sameHash[] = {
        {"0580861", "1029510"},
        {"1.018817", "1.050248"},
        {"1.2.3.4.00022941", "1.2.3.4.00045745"},
        {"1.2.392.20013880.2.6.1.48.1", "1.2.392.20052235.2.6.1.48.1"},
        {"0006429.392.200036.9116.2.6.1.48.1", "0052482.392.200036.9116.2.6.1.48.1"},
        {"1.2.392.200036.9116.2.6.1.48.0162026", "1.2.392.200036.9116.2.6.1.48.0494204"},
    };
    for (const auto& [a, b] : sameHash) {
        SCOPED_TRACE(a);
        // Otherwise the case no longer reaches the comparison of the texts.
        ASSERT_EQ(records::hashKeyText(a), records::hashKeyText(b));
        const std::string expected = std::string(a) + "@1 " + b + "@1";
        StudyInfoList copying(true);
        StudyInfoList taking(true);
        for (const char* uid : {a, b, a, b}) {
            StudyInfoList answer(true);
            fill(answer, {{kSourceImageServer, uid}});
            copying.merge(answer);
            taking.mergeTaking(answer);
        }
        EXPECT_EQ(describe(copying), expected);
        EXPECT_EQ(describe(taking), expected);
    }
}

// Each thread keeps the table of its last index for the next one: a new list's index must find
// none of the UIDs the last one held.
TEST(StudyListMerge, ANewListFindsNothingOfTheLastListsIndex) {
    StudyInfoList answer(true);
    for (int i = 0; i < 3000; ++i)
        answer.push_back(makeStudy({kSourceImageServer, ("1.4." + std::to_string(i)).c_str()}));
    std::string first;
    {
        StudyInfoList merged(true);
        merged.merge(answer);
        first = describe(merged);
    }
    StudyInfoList merged(true);
    merged.mergeTaking(answer);
    EXPECT_EQ(merged.size(), 3000u);
    EXPECT_EQ(describe(merged), first);
}

/// A stand-in image server named "Main" while it lives.
struct MainServer {
    MainServer() {
        StudySourceNames::instance().requesterName = [](const ZubRequester&) { return std::string("Main"); };
    }
    ~MainServer() { StudySourceNames::instance() = saved; }
    MainServer(const MainServer&) = delete;
    MainServer& operator=(const MainServer&) = delete;

    const StudySourceNames saved = StudySourceNames::instance();
    int storage = 0;
    ZubRequester* const requester = reinterpret_cast<ZubRequester*>(&storage);
};

TEST(StudyListMerge, PairedEntriesTakeTheLinksOfTheRecord) {
    const MainServer main;
    ZubRequester* const requester = main.requester;

    StudyInfoList list(true);
    fill(list, {{4, "L1", "S1", "", "", "", "Local"}, {1, "S2"}});
    StudyInfo server(kSourceImageServer);
    server.setValue(StudyColumn::StudyIuid, "S1");
    server.setValue(StudyColumn::CreateDate, "20200101");
    server.setRequester(requester);
    EXPECT_EQ(list.addStudy(server), list[0]);
    EXPECT_EQ(list[0]->getRequesterLink(), requester);
    EXPECT_EQ(list[0]->getValue(StudyColumn::ServerName), "Main");
    EXPECT_EQ(list[0]->getValue(StudyColumn::CreateDate), "20200101");

    std::unique_ptr<StudyInfo> registered(makeStudy({4, "L2", "S2"}));
    EXPECT_EQ(list.addStudy(*registered), list[1]);
    EXPECT_EQ(list[1]->getStatus(), 6);
    EXPECT_TRUE(list[1]->hasLocalRegistration());
    EXPECT_EQ(list[1]->getServerStudyUID(true), "S2");
}

// The copying merge leaves the answers as they are: a server entry a registration pairs with
// takes the registration's mark and server-side UID and still shares its texts with the answer.
TEST(StudyListMerge, CopiedEntriesPairedWithARegistrationShareTheAnswersTexts) {
    StudyInfoList answer(true);
    fill(answer, {{1, "S1", "", "P1"}, {1, "S2", "", "P2"}});
    StudyInfoList registrations(true);
    fill(registrations, {{4, "L1", "S1"}, {4, "L2", "D"}, {4, "S2", ""}});
    StudyInfoList merged(true);
    merged.merge(answer).merge(registrations);

    ASSERT_EQ(merged.size(), 3u) << describe(merged);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        EXPECT_EQ(merged[i]->getStatus(), 6) << i;
        EXPECT_TRUE(merged[i]->hasLocalRegistration()) << i;
        EXPECT_EQ(merged[i]->getServerStudyUID(true), answer[i]->getValue(StudyColumn::StudyIuid)) << i;
        EXPECT_EQ(merged[i]->getValue(StudyColumn::PatientId).data(),
                  answer[i]->getValue(StudyColumn::PatientId).data())
            << i;
        EXPECT_EQ(answer[i]->getServerStudyUID(true), "") << i;
        EXPECT_EQ(answer[i]->getStatus(), 1) << i;
    }
    EXPECT_EQ(describe(merged), "S1@1 S2@1 L2@4");
}

// A search's merge takes links a few records after a lookup: those of the first matched record
// then, those of the last when the merge ends.
TEST(StudyListMerge, TakingGivesTheLinksOfRecordsItDrops) {
    const MainServer main;
    ZubRequester* const requester = main.requester;

    StudyInfoList list(true);
    fill(list, {{4, "L1", "S1", "", "", "", "Local"}, {1, "S2"}, {1, "S3"}});
    StudyInfoList answer(true);
    StudyInfo* server = makeStudy({1, "S1"});
    server->setValue(StudyColumn::CreateDate, "20200101");
    server->setRequester(requester);
    answer.push_back(server);
    answer.push_back(makeStudy({4, "L3", "S3"}));
    for (int i = 0; i < 12; ++i)
        answer.push_back(makeStudy({1, ("N" + std::to_string(i)).c_str()}));
    answer.push_back(makeStudy({4, "L2", "S2"}));
    list.mergeTaking(answer);

    EXPECT_TRUE(answer.empty());
    ASSERT_EQ(list.size(), 3u + 12u) << describe(list);
    EXPECT_EQ(list[0]->getRequesterLink(), requester);
    EXPECT_EQ(list[0]->getValue(StudyColumn::ServerName), "Main");
    EXPECT_EQ(list[0]->getValue(StudyColumn::CreateDate), "20200101");
    EXPECT_EQ(describeLinks(list).substr(0, 18), "1:S1 6:S2 6:S3 1:N") << describeLinks(list);
    EXPECT_EQ(list[1]->getServerStudyUID(true), "S2");
    EXPECT_TRUE(list[2]->hasLocalRegistration());
}

TEST(StudyListSort, GroupsPatientsNewestFirstAndKeepsEqualOnesInOrder) {
    StudyInfoList list(true);
    fill(list, {{1, "U1", "", "P2", "20200101", "100000"},
                {1, "U2", "", "P1", "20190101", "090000"},
                {2, "U3", "", "P1", "20200101", "080000"},
                {5, "U3", "", "P1", "20200101", "080000"},
                {1, "U4", "", "P1", "20200101", "080000"},
                {1, "U5", "", "P1", "20200101", "", "b"}});
    list.sortStudies();
    EXPECT_EQ(describe(list), "U4@1 U3@2 U3@5 U5@1 U2@1 U1@1");
    StudyInfoList empty(true);
    empty.sortStudies();
    EXPECT_TRUE(empty.empty());
}

/// Folds studies of every AE title but "SKIP".
class SkipOne : public StudyUnifyFilter {
public:
    bool isTargetAE(const std::string& ae) const override { return ae != "SKIP"; }
};

TEST(StudyListUnify, ByDateFoldsTheDayIntoItsEarliestStudyAndSumsTheCounts) {
    StudyInfoList list(true);
    fill(list, {{1, "U1", "", "P", "20200101", "150000", "S"},
                {1, "U2", "", "P", "20200101", "090000", "S"},
                {1, "U3", "", "P", "20200102", "090000", "S"},
                {1, "U4", "", "P", "20200101", "100000", "T"}});
    list[0]->setValue(StudyColumn::SeriesCount, "2");
    list[0]->setValue(StudyColumn::ImageCount, "10");
    list[1]->setValue(StudyColumn::SeriesCount, "1");
    list[1]->setValue(StudyColumn::ImageCount, "x");
    list[1]->setValue(StudyColumn::AttachCount, "3");
    list.unifyByStudyDate(SkipOne());
    EXPECT_EQ(describe(list), "U2@1 U3@1 U4@1");
    StudyInfo& entry = *list[0];
    EXPECT_EQ(entry.getValue(StudyColumn::SeriesCount), "3");
    EXPECT_EQ(entry.getValue(StudyColumn::ImageCount), "10");
    EXPECT_EQ(entry.getValue(StudyColumn::AttachCount), "3");
    ASSERT_NE(entry.getMergedStudies(), nullptr);
    EXPECT_EQ(describe(*entry.getMergedStudies()), "U2@1 U1@1");
    EXPECT_NE(entry.getMergedStudies()->front(), &entry);
    EXPECT_EQ(entry.getMergedStudies()->front()->getValue(StudyColumn::SeriesCount), "1");
}

TEST(StudyListUnify, ARejectedRecordBetweenTwoFoldableOnesIsStepped) {
    StudyInfoList list(true);
    fill(list, {{1, "U1", "", "P", "20200101", "080000", "S", "", "A"},
                {1, "U2", "", "P", "20200101", "090000", "S", "", "SKIP"},
                {1, "U3", "", "P", "20200101", "100000", "S", "", "A"}});
    list.unifyByStudyDate(SkipOne());
    EXPECT_EQ(describe(list), "U1@1 U2@1");
    EXPECT_EQ(describe(*list[0]->getMergedStudies()), "U1@1 U3@1");
}

TEST(StudyListUnify, ByAccessionFoldsIntoTheNewestAndNeverFoldsEmptyNumbers) {
    StudyInfoList list(true);
    fill(list, {{1, "U1", "", "P", "20200101", "080000", "S", "ACC"},
                {1, "U2", "", "P", "20200105", "080000", "S", "ACC"},
                {1, "U3", "", "P", "20200101", "080000", "S", ""},
                {1, "U4", "", "P", "20200102", "080000", "S", ""}});
    list.unifyByAccessionNumber(SkipOne());
    EXPECT_EQ(describe(list), "U4@1 U3@1 U2@1");
    EXPECT_EQ(describe(*list[2]->getMergedStudies()), "U2@1 U1@1");
}

TEST(StudyListSelect, KeepsTheNamedStudiesInTheirOrder) {
    struct Case {
        std::vector<const char*> uids;
        const char* kept;
        int removed;
    } const cases[] = {
        {{"C", "A"}, "C@1 A@1", 2},
        {{}, "", 4},
        {{"A", "A", "missing", "S9"}, "A@1 R@4", 2},
        {{"R"}, "R@4", 3},
    };
    for (const Case& c : cases) {
        StudyInfoList list(true);
        fill(list, {{1, "A"}, {1, "B"}, {1, "C"}, {4, "R", "S9"}});
        std::vector<std::string> uids(c.uids.begin(), c.uids.end());
        EXPECT_EQ(list.selectByUIDs(uids), c.removed) << c.kept;
        EXPECT_EQ(describe(list), c.kept);
    }
}

} // namespace study_info_list_test
