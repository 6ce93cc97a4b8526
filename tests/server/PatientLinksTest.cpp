/*
 * Tests the queries that link one patient's IDs across hospitals, run against two real server
 * processes seeded with a few rows. A main server holds the link table, and a sub server holds
 * studies under another ID of the same patient. The tests check the records that come back and
 * also the request text in the server's log, which shows how clauses were built or that nothing
 * was sent. The servers live for the whole suite while requesters are new for each test, so tests
 * must leave the seeded rows alone. The last test feeds result rows straight to the handlers,
 * without a server.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "core/system/SystemHelpers.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/BodyPartCodeMaster.h"
#include "server/PatientLinks.h"
#include "server/PatientResultHandler.h"
#include "server/ZubRequester.h"
#include "support/ParseAnswer.h"
#include "support/RecordBytes.h"
#include "support/ZubServerProcess.h"

namespace {

using kytest::ZubServerProcess;

// The part of the newest log entry after its last tab. An empty log gives an empty string, and an
// entry without a tab comes back whole.
std::string lastBody(const ZubServerProcess& server) {
    const auto log = server.requestLog();
    return log.empty() ? std::string() : log.back().substr(log.back().rfind('\t') + 1);
}

/// Owns the pairs a link query hands over.
struct Pairs {
    // Runs also when an ASSERT leaves the test early, so the pairs are freed either way.
    ~Pairs() {
        for (PatientRefInfo* pair : list)
            delete pair;
    }
    std::vector<PatientRefInfo*> list;
};

// Starts both servers once for the suite, as static members, and points fresh requesters at them
// before each test.
class PatientLinksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::loadMessageTable("en");
        server::installStudySourceNames();
        main = new ZubServerProcess;
        sub = new ZubServerProcess;
        // Group G1 joins A1 at hospital H1 with B7 at H2, while A2 is alone in G2. A2 has no name,
        // only a kana, which the derived name test relies on.
        main->seed(
            "INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Kana, Patient_Birth_Date) VALUES"
            " ('A1', 'Yamada^Taro', '', '19800102'), ('A2', '', 'Kana', '19900101');"
            "INSERT INTO PatientRefInfo VALUES ('A1', 'H1', 'G1'), ('B7', 'H2', 'G1'), ('A2', 'H1', 'G2');"
            "INSERT INTO BaseInfo VALUES ('E1', 'A1', ''), ('E2', 'A2', '');"
            "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES"
            " ('E1', '1.1', '20200101', 'CT'), ('E2', '1.2', '20200102', 'CT');");
        // The sub server knows only B7, so study 2.1 can be reached from A1 only through the link
        // in group G1.
        sub->seed("INSERT INTO PatientInfo (Patient_ID) VALUES ('B7');"
                  "INSERT INTO BaseInfo VALUES ('S1', 'B7', '');"
                  "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES"
                  " ('S1', '2.1', '20210101', 'CT');");
    }
    static void TearDownTestSuite() {
        delete main;
        delete sub;
    }
    void SetUp() override {
        mainRequester.setServerUrl(main->url(), "");
        // H2 is the hospital code under which the link table lists B7.
        subRequester.setUpSubServer("Sub", sub->url(), "H2", "");
    }
    // The flags outlive a test, so they are cleared here even after a failed assertion; otherwise
    // the next test would start in the common mode.
    void TearDown() override { util::setCommonDBFlags(false, false); }

    static ZubServerProcess* main;
    static ZubServerProcess* sub;
    ZubRequester mainRequester{nullptr};
    ZubRequester subRequester{nullptr};
};

ZubServerProcess* PatientLinksTest::main = nullptr;
ZubServerProcess* PatientLinksTest::sub = nullptr;

TEST_F(PatientLinksTest, PatientRowsWithDerivedNames) {
    PatientInfoList patients(true);
    ASSERT_TRUE(selectRefPatients(&mainRequester, &patients, " AND (PatientInfo.Patient_ID LIKE 'A%')"));
    ASSERT_EQ(patients.size(), 2u);
    EXPECT_EQ(patients[0]->getValue(0), "A1");
    // The name is derived from the seeded Yamada^Taro, with the caret turned into a space.
    EXPECT_EQ(patients[0]->getValue(11), "Yamada Taro");
    EXPECT_EQ(patients[0]->getValue(7), "1"); // studies
    EXPECT_EQ(patients[0]->getValue(9), "G1");
    // With an empty name, the kana takes its place.
    EXPECT_EQ(patients[1]->getValue(11), "Kana");
    util::setCommonDBFlags(true, false);
    PatientInfoList common(true);
    ASSERT_TRUE(selectRefPatients(&mainRequester, &common, " AND (PatientInfo.Patient_ID = 'A2')"));
    EXPECT_EQ(common.size(), 1u);
    // The caller still writes PatientInfo.Patient_ID in the common mode, but the request must name
    // CP.P_ID.
    const std::string body = lastBody(*main);
    EXPECT_NE(body.find("sqlminus_common&file=SelectRefPatientCommon.sql&where="), std::string::npos) << body;
    EXPECT_NE(body.find("CP.P_ID"), std::string::npos) << body;
}

TEST_F(PatientLinksTest, LinkLookups) {
    Pairs pairs;
    ASSERT_TRUE(selectPatientRefInfo(&mainRequester, pairs.list, "A1", "H1"));
    ASSERT_EQ(pairs.list.size(), 1u);
    EXPECT_EQ(pairs.list[0]->groupId, "G1");
    Pairs all;
    ASSERT_TRUE(selectPatientRefInfoAll(&mainRequester, all.list));
    EXPECT_EQ(all.list.size(), 3u);

    // The stale entry shows that the vector is emptied before it is filled, not appended to.
    std::vector<std::string> ids{"stale"};
    ASSERT_TRUE(selectRefPatientID(&mainRequester, ids, "G1"));
    EXPECT_EQ(ids, (std::vector<std::string>{"A1", "B7"}));
    ASSERT_TRUE(selectRefPatientIDWithHospitalCode(&mainRequester, ids, "G1", "H2"));
    EXPECT_EQ(ids, std::vector<std::string>{"B7"});
    // An empty group ID or hospital code must answer false before any request goes out, so the log
    // may not grow.
    const std::size_t before = main->requestLog().size();
    EXPECT_FALSE(selectRefPatientIDWithHospitalCode(&mainRequester, ids, "G1", ""));
    EXPECT_FALSE(selectRefPatientID(&mainRequester, ids, ""));
    EXPECT_EQ(main->requestLog().size(), before);

    // The group IDs of the listed patients, each once, filtered by the hospital clause.
    ASSERT_TRUE(selectRefPatientIDWithPatientIDList(&mainRequester, {"A1", "B7", "A2"}, "", ids));
    // A1 and B7 both belong to G1, which is still listed once.
    EXPECT_EQ(ids, (std::vector<std::string>{"G1", "G2"}));
    ASSERT_TRUE(selectRefPatientIDWithPatientIDList(&mainRequester, {"A1", "B7", "A2"},
                                                    " AND (PatientRefInfo.Hospital_Code = 'H2')", ids));
    // Only B7 has a link row at H2, so G2 drops out.
    EXPECT_EQ(ids, std::vector<std::string>{"G1"});
    ASSERT_TRUE(selectRefPatientIDWithPatientIDList(&mainRequester, {"A1", "A2"}, "", ids));
    // Decoded, this is a parenthesised list of ID comparisons joined by OR. The parentheses matter
    // when a hospital clause follows: without them its AND would bind to the last comparison
    // alone.
    EXPECT_NE(
        lastBody(*main).find(
            "where=%28PatientRefInfo.Patient_ID+%3D+%27A1%27+OR+PatientRefInfo.Patient_ID+%3D+%27A2%27%29"),
        std::string::npos)
        << lastBody(*main);
    EXPECT_FALSE(selectRefPatientIDWithPatientIDList(&mainRequester, {}, "", ids));
    EXPECT_FALSE(selectRefPatientIDWithPatientIDList(nullptr, {"A1"}, "", ids));
    // A quote in a value is doubled, never ends the literal.
    Pairs quoted;
    // With the quotes doubled, the whole text is one ID that matches nobody. Left as they are, the
    // comparison '1'='1' would hold for every row and the list would not be empty.
    ASSERT_TRUE(selectPatientRefInfo(&mainRequester, quoted.list, "A1' OR '1'='1", ""));
    EXPECT_TRUE(quoted.list.empty());
}

TEST_F(PatientLinksTest, LinkedSearchMergesStudiesOfTheSubServer) {
    StudyInfoList target(true);
    // The main requester looks up the IDs of G1, then the second requester searches its own server
    // for studies of those IDs.
    ASSERT_TRUE(searchRefPatientStudies(&mainRequester, &subRequester, &target,
                                        " AND (StudyInfo.Modality = 'CT')", "", "", "G1"));
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0]->getValue(StudyColumn::StudyIuid), "2.1");
    EXPECT_EQ(target[0]->getValue(StudyColumn::ServerName), "Sub");
    const std::string body = lastBody(*sub);
    // Both IDs of the group, A1 and B7, are sent, though the sub server knows only B7.
    EXPECT_NE(body.find("%27%29AND+PatientInfo.Patient_ID+IN+%28%27A1%27%2C+%27B7%27%29"), std::string::npos)
        << body;

    // In the common mode the main server's search names CP.P_ID.
    util::setCommonDBFlags(true, false);
    StudyInfoList own(true);
    // Main is both the lookup and the search server here. Only A1's study is found: B7 has none on
    // this server and A2 is in another group.
    ASSERT_TRUE(searchRefPatientStudies(&mainRequester, &mainRequester, &own,
                                        " AND (StudyInfo.Modality = 'CT')", "", "", "G1"));
    EXPECT_EQ(own.size(), 1u);
    // In this mode the quotes around the IDs are sent doubled.
    EXPECT_NE(lastBody(*main).find("AND+CP.P_ID+IN+%28%27%27A1%27%27"), std::string::npos) << lastBody(*main);

    // A group without IDs searches nothing; a failed lookup answers false.
    const std::size_t before = sub->requestLog().size();
    // Finding no IDs for G9 is not a failure, so the answer is true, but the sub server must not
    // be asked.
    EXPECT_TRUE(searchRefPatientStudies(&mainRequester, &subRequester, &target, "", "", "", "G9"));
    EXPECT_EQ(sub->requestLog().size(), before);
    EXPECT_FALSE(searchRefPatientStudies(nullptr, &subRequester, &target, "", "", "", "G1"));
    EXPECT_FALSE(searchRefPatientStudies(&mainRequester, nullptr, &target, "", "", "", "G1"));
}

TEST(PatientHandlers, RowShapes) {
    util::loadMessageTable("en");
    std::vector<std::string> texts;
    // Rows are flattened cell by cell into one list, so the row borders are lost.
    PatientRefHandler refs(texts);
    kytest::parseAnswer(refs, kytest::resultOfRows({{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d"}));

    Pairs pairs;
    PatientRefInfoAllHandler all(pairs.list);
    // The first row lacks a group and the second has a cell too many: the missing one stays empty
    // and the extra one is ignored.
    kytest::parseAnswer(all, kytest::resultOfRows({{"P1"}, {"P2", "G2", "ignored"}}));
    ASSERT_EQ(pairs.list.size(), 2u);
    EXPECT_EQ(pairs.list[0]->groupId, "");
    EXPECT_EQ(pairs.list[1]->groupId, "G2");

    PatientInfoList patients(true);
    // Ten columns are accepted and eleven are refused. Both handlers fill the same list, so its
    // size shows whether the refused row left anything behind.
    PatientResultHandler ten(&patients);
    kytest::parseAnswer(ten, kytest::resultOfRows({std::vector<std::string>(10, "x")}));
    EXPECT_EQ(patients.size(), 1u);
    PatientResultHandler eleven(&patients);
    try {
        kytest::parseAnswer(eleven, kytest::resultOfRows({std::vector<std::string>(11, "x")}));
        // Reached only when the eleven columns were accepted without an exception.
        ADD_FAILURE();
    } catch (const ZubReadException& e) {
        EXPECT_STREQ(e.what(), "too much column");
    }
    EXPECT_EQ(patients.size(), 1u);
}

} // namespace
