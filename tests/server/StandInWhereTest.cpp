/*
 * Sends conditions to the count template of a running server process and checks which are
 * evaluated and which are refused. Each WhereCase runs as a test of its own with its own requester
 * and handler, while the process and its seeded tables are shared by the suite. After each
 * condition an unfiltered count confirms that the tables are unchanged. A separate test with its
 * own server reads the raw bytes of a study row to check the encoding of its names.
 */
#include <gtest/gtest.h>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "core/text/TextUtil.h"
#include "records/study/StudyInfo.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

/// The count the count template answers.
class CountHandler : public ZubHandler {
public:
    void onField(ZubStream& stream, std::int32_t length) override {
        count = std::stoi(readText(stream, length));
    }
    int count = -1;
};

struct WhereCase {
    const char* where;
    int count; ///< -1: the stand-in refuses the text
};

class StandInWhere : public ::testing::TestWithParam<WhereCase> {
protected:
    // Seeds three studies whose differences give the counts below. E1 is a CT study of 2020 with
    // two series, E2 an MR study of 2020 without series, and E3 a CT study of 2021 with one
    // series. E3 has no ReadJudge row, and only P1 has a PatientRefInfo row. The server is started
    // once, since the cases are meant to leave the data as it is.
    static void SetUpTestSuite() {
        util::loadMessageTable("en");
        server = new kytest::ZubServerProcess;
        server->seed(
            "INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Kana, Patient_Sex) VALUES"
            " ('P1', '山田^太郎', 'ヤマダ', 'M'), ('P2', 'O''Neil', '', 'F'), ('P3', 'A_B', '', 'O');"
            "INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1'), ('E2', 'P2', 'A2'), ('E3', 'P3', 'A3');"
            "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES"
            " ('E1', '1.1', '20200101', 'CT'), ('E2', '1.2', '20200215', 'MR'), ('E3', '1.3', '20210301', "
            "'CT');"
            "INSERT INTO SeriesInfo (Exam_ID, Series_Instance_UID, Series_Number) VALUES"
            " ('E1', 's1', '1'), ('E1', 's2', '2'),"
            " ('E3', 's3', '1');"
            "INSERT INTO ReadJudge VALUES ('E1', 1, '', ''), ('E2', 2, '', '');"
            "INSERT INTO PatientRefInfo (Patient_ID, Hospital_Code) VALUES ('P1', 'H1');");
    }
    static void TearDownTestSuite() { delete server; }
    static kytest::ZubServerProcess* server;
};

kytest::ZubServerProcess* StandInWhere::server = nullptr;

// A count of 0 or more must be answered without an exception; -1 must end in a ZubReadException.
TEST_P(StandInWhere, RunsOnlyWhitelistedConditions) {
    const WhereCase& c = GetParam();
    ZubRequester requester(nullptr);
    requester.setServerUrl(server->url(), "");
    CountHandler handler;
    const std::string params = "file=SelectStudy20Count.sql&where=" + util::urlEncode(c.where);
    if (c.count >= 0) {
        ASSERT_NO_THROW(requester.request("sqlminus", params, handler)) << c.where;
        EXPECT_EQ(handler.count, c.count) << c.where;
    } else {
        EXPECT_THROW(requester.request("sqlminus", params, handler), ZubReadException) << c.where;
    }
    // Whatever came, the tables are still there.
    CountHandler all;
    // An empty condition counts all the studies. A result other than 3 would mean that a case such
    // as the one with DROP TABLE had changed the data. A second handler is used so that a count
    // left in the first cannot pass for this one.
    requester.request("sqlminus", "file=SelectStudy20Count.sql&where=", all);
    EXPECT_EQ(all.count, 3);
}

// CHAR(95) is an underscore, so 'A'+CHAR(95)+'B' equals the name A_B of P3. NOT IN (2,3) counts
// only E1, because E3 has no judgement and a comparison with NULL is not true; IS NULL finds just
// that study. The subquery with >=2 finds E1, the one exam with two series. The date range takes
// E1 and E2 and leaves out E3 of 2021.
INSTANTIATE_TEST_SUITE_P(
    Conditions, StandInWhere,
    ::testing::Values(
        WhereCase{"", 3}, WhereCase{" AND (StudyInfo.Modality='CT')", 2},
        WhereCase{" AND (((PatientInfo.Patient_ID Like '1%')) OR ((StudyInfo.Modality = 'MR')))", 1},
        WhereCase{" AND ((StudyInfo.Study_Date>='20200101') AND (StudyInfo.Study_Date<='20201231'))", 2},
        WhereCase{" AND (PatientInfo.Patient_Name='O''Neil')", 1},
        WhereCase{" AND (PatientInfo.Patient_Name='A'+CHAR(95)+'B')", 1},
        WhereCase{" AND (PatientInfo.Patient_Name Like '%山田%' OR PatientInfo.Patient_Kana Like '%山田%')",
                  1},
        WhereCase{" AND (StudyInfo.Modality IN ('CT','US'))", 2},
        WhereCase{" AND (ReadJudge.Judge NOT IN (2,3))", 1}, WhereCase{" AND (ReadJudge.Judge IS NULL)", 1},
        WhereCase{" AND ((PatientInfo.Patient_Sex!='M' AND PatientInfo.Patient_Sex IS NOT NULL))", 2},
        WhereCase{
            " AND (( SELECT COUNT(Exam_ID) FROM SeriesInfo WHERE BaseInfo.Exam_ID = SeriesInfo.Exam_ID )>=2)",
            1},
        WhereCase{" AND (PatientRefInfo.Hospital_Code = 'H1') AND (StudyInfo.Modality Not Like 'M%')", 1},
        WhereCase{" and not (StudyInfo.Modality <> 'CT')", 2},
        // Anything outside the grammar is refused, never run.
        WhereCase{" AND 1=1", -1}, WhereCase{" AND (StudyInfo.Modality='CT'); DROP TABLE StudyInfo; --", -1},
        WhereCase{" AND (StudyInfo.Modality='CT' OR 1=1)", -1},
        WhereCase{" AND (sqlite_master.name='x')", -1}, WhereCase{" AND (StudyInfo.Modality='CT'", -1},
        WhereCase{" AND (StudyInfo.Modality='CT)", -1}, WhereCase{" OR (StudyInfo.Modality='CT')", -1},
        WhereCase{" AND (StudyInfo.Modality=StudyInfo.Study_ID)", -1},
        WhereCase{" AND (StudyInfo.Modality='C' + (SELECT 'T'))", -1},
        WhereCase{" AND (StudyInfo.Modality='C'+CHAR(0))", -1},
        WhereCase{" AND (StudyInfo.ModalityX='CT')", -1}));

// Checks the bytes of a study row as sent, before any conversion on the receiving side.
TEST(StandInStudyRows, FieldSevenIsUtf16AndNamesComeBackInCp932) {
    kytest::ZubServerProcess server;
    server.seed(
        "INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Name_Unicode) VALUES ('P1', '山田', 'B');"
        "INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1');"
        "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID) VALUES ('E1', '1.1');");
    // Copies each field by its length, so that zero bytes inside it stay and no text conversion
    // hides the encoding.
    struct RawFields : ZubHandler {
        void onField(ZubStream& stream, std::int32_t length) override {
            std::string bytes(static_cast<std::size_t>(length), '\0');
            readBytes(stream, bytes.data(), bytes.size());
            fields.push_back(bytes);
        }
        std::vector<std::string> fields;
    } handler;
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    requester.request("sqlminus", "file=SelectStudy26.sql&where=", handler);
    ASSERT_EQ(handler.fields.size(), 88u);
    // The length is given because a plain literal would end at the zero byte. B in UTF-16LE is the
    // two bytes 42 00, whereas the name in field 4 arrives as two double-byte CP932 characters.
    EXPECT_EQ(handler.fields[7], std::string("B\0", 2));
    EXPECT_EQ(handler.fields[4], "\x8E\x52\x93\x63");
}

} // namespace
