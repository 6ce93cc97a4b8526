/*
 * Checks the queries for valid annotations and fat results at two levels. The fixture tests go
 * through a server seeded with SQL rows: a study or a requester is passed to a select function,
 * and the test compares the returned values and, for some calls, the server's request log. The
 * handler tests need no server; they build the bytes of an answer from rows of text and parse them
 * straight into a handler, which fills a vector owned by the test. That second route reaches row
 * shapes and lengths that the seeded tables do not produce.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "core/text/DateUtil.h"
#include "platform/base/MessageBox.h"
#include "records/rows/FatInfo.h"
#include "records/study/StudyInfo.h"
#include "server/AnalysisQueries.h"
#include "server/AnalysisResultHandlers.h"
#include "server/ZubRequester.h"
#include "support/ParseAnswer.h"
#include "support/RecordBytes.h"
#include "support/ZubServerProcess.h"

namespace {

using kytest::ZubServerProcess;

// The requester is declared after the server, so it is destroyed first, while the server it points
// to still exists.
class AnalysisQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::loadMessageTable("en");
        util::setDateFormat(0);
        requester.setServerUrl(server.url(), "");
        // For E1 the rows cover a validity of 1, of 0 and of 3, the last with trailing blanks in
        // its UID and its fourth column. E2 shares the study UID, so its row shows up if the exam
        // ID is not part of the selection.
        server.seed(
            "INSERT INTO AnnotationValid VALUES"
            " ('E1', '1.2.3', '1.2.3.1', '0', 1, 'u', ''), ('E1', '1.2.3', '1.2.3.2', '2', 0, 'u', ''),"
            " ('E1', '1.2.3', '1.2.3.3 ', '1 ', 3, 'u', ''), ('E2', '1.2.3', '1.2.3.9', '0', 1, 'u', ''),"
            " ('E''1', '1.2.3', '1.2.3.7', '2', 1, 'u', ''), ('E''1', '1.2.3', '1.2.3.8', '0', 0, 'u', '');"
            "INSERT INTO FatResult VALUES ('1.2.3.1', '20240131', 'R1', '', '', '', '', '', '', '', '', '',"
            " ''), ('1.2.3.1', '2024', 'R2', '', '', '', '', '', '', '', '', '', ''),"
            " ('1.2.3.2', '20240101', 'R3', '', '', '', '', '', '', '', '', '', '');");
    }
    // The study keeps a pointer to the fixture's requester, so it must not outlive the test.
    std::unique_ptr<StudyInfo> study(const std::string& examId, const std::string& uid) {
        auto s = std::make_unique<StudyInfo>(kSourceImageServer);
        s->setRequester(&requester);
        s->setValue(StudyColumn::ExamId, examId);
        s->setValue(StudyColumn::StudyIuid, uid);
        return s;
    }

    ZubServerProcess server;
    ZubRequester requester{nullptr};
};

TEST_F(AnalysisQueriesTest, ValidAnnotationsOfTheStudy) {
    std::vector<std::string> valid;
    ASSERT_TRUE(selectValidAnnotations(study("E1", "1.2.3").get(), valid));
    EXPECT_EQ(valid, (std::vector<std::string>{"1.2.3.1,0", "1.2.3.3,1"}));
    EXPECT_NE(server.requestLog().back().find("file=SelectAntValid3.sql&examID='E1'&studyID='1.2.3'"),
              std::string::npos);

    // The three refused calls below must leave this count as it is, which tells a refusal before
    // sending from a query that failed at the server.
    const std::size_t before = server.requestLog().size();
    StudyInfo unlinked(kSourceImageServer);
    EXPECT_FALSE(selectValidAnnotations(&unlinked, valid));
    EXPECT_FALSE(selectValidAnnotations(nullptr, valid));
    // A UID outside its grammar is not sent.
    EXPECT_FALSE(selectValidAnnotations(study("E1", "1.2' OR '1'='1").get(), valid));
    EXPECT_EQ(server.requestLog().size(), before);
    // A quote in the exam ID is doubled and stays inside the value.
    std::vector<std::string> quoted;
    EXPECT_TRUE(selectValidAnnotations(study("E'1", "1.2.3").get(), quoted));
    EXPECT_EQ(quoted, std::vector<std::string>{"1.2.3.7,2"});
}

TEST_F(AnalysisQueriesTest, ExamIdsOfAnyTextFindTheirOwnRows) {
    // Characters that would end, add or change a parameter, or break a line.
    const std::vector<std::string> examIds = {"E&1", "E=1",  "E%31",         "E+1",
                                              "E 1", "E\n1", "E1&studyID=9", "検査1"};
    std::string rows;
    for (std::size_t i = 0; i < examIds.size(); ++i) {
        std::string quoted;
        for (const char c : examIds[i])
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        rows += std::string(rows.empty() ? "" : ",") + "('" + quoted + "', '1.2.4', '1.2.4." +
                std::to_string(i) + "', '0', 1, 'u', '')";
    }
    server.seed("INSERT INTO AnnotationValid VALUES" + rows + ";");
    for (std::size_t i = 0; i < examIds.size(); ++i) {
        SCOPED_TRACE(examIds[i]);
        std::vector<std::string> valid;
        EXPECT_TRUE(selectValidAnnotations(study(examIds[i], "1.2.4").get(), valid));
        EXPECT_EQ(valid, std::vector<std::string>{"1.2.4." + std::to_string(i) + ",0"});
    }
}

TEST_F(AnalysisQueriesTest, FatResultsWithDisplayDates) {
    std::vector<FatInfo*> results;
    ASSERT_TRUE(selectFatInfo(&requester, results, "1.2.3.1"));
    ASSERT_EQ(results.size(), 2u);
    // A full date is shown with slashes and parses back to the stored digits, while the bare year
    // of the second row stays "2024".
    EXPECT_EQ(results[0]->getValue(0), "2024/01/31");
    EXPECT_EQ(util::parseDisplayDateTime(results[0]->getValue(0).str()), "20240131");
    EXPECT_EQ(results[0]->getValue(1), "R1");
    EXPECT_EQ(results[0]->getValue(12), "1.2.3.1"); // the 13th field is accepted
    EXPECT_EQ(results[1]->getValue(0), "2024");
    for (FatInfo* fat : results)
        delete fat;

    std::vector<std::string> shown;
    // The replacement records the text and answers OK at once. It captures a local vector by
    // reference, so the previous handler has to be put back before the test ends.
    auto previous =
        platform::setMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
            shown.push_back(text);
            return platform::kIdOk;
        });
    // The rows were deleted above; clearing drops their dangling pointers before the vector is
    // passed on again.
    results.clear();
    EXPECT_FALSE(selectFatInfo(nullptr, results, "1.2.3.1"));
    platform::setMessageBoxHandler(previous);
    EXPECT_EQ(shown, std::vector<std::string>{"not connected server"});
}

TEST(AnalysisHandlers, RowLimits) {
    util::loadMessageTable("en");
    struct Case {
        std::size_t fields;
        bool fat;
        bool refused;
    };
    for (const Case& c :
         {Case{13, true, false}, Case{14, true, true}, Case{5, false, false}, Case{6, false, true}}) {
        std::vector<FatInfo*> fats;
        std::vector<std::string> texts;
        FatResultHandler fat(fats);
        AnnotationVaridResultHandler validity(texts);
        // The two handlers are different classes, so one branch is cast to the common base to give
        // the conditional a single type.
        ZubHandler& handler = c.fat ? static_cast<ZubHandler&>(fat) : validity;
        const std::string bytes = kytest::resultOfRows({std::vector<std::string>(c.fields, "1")});
        if (c.refused)
            EXPECT_THROW(kytest::parseAnswer(handler, bytes), ZubReadException) << c.fields;
        else
            EXPECT_NO_THROW(kytest::parseAnswer(handler, bytes)) << c.fields;
        // One handler runs per case, so the sum is its own result: one entry for an accepted row,
        // none for a refused one. With all fields "1", the validity is not 0 and the five-field
        // row yields a key.
        EXPECT_EQ(fats.size() + texts.size(), c.refused ? 0u : 1u) << c.fields;
        for (FatInfo* f : fats)
            delete f;
    }
}

TEST(AnalysisHandlers, ValidityRowsBecomeImageKeys) {
    util::loadMessageTable("en");
    using Rows = std::vector<std::vector<std::string>>;
    // One character over the limit; dropping the first with substr(1) gives a column of exactly
    // the longest accepted length.
    const std::string longUid(AnnotationVaridResultHandler::kMaxColumnLength + 1, '1');
    // Columns are UID, number and validity, and a key is "UID,number". Validity is compared as
    // text after trimming: "0  " counts as 0, but "00" and an empty text do not. Values carry over
    // from the row before, so {"1.2.3"} after {"1.2.2", "4"} gives "1.2.3,4". A key is added once
    // its row is complete, which is why a row refused at its sixth column leaves none although its
    // validity was already read.
    const struct {
        const char* name;
        Rows rows;
        std::vector<std::string> keys;
        bool refused;
    } cases[] = {
        {"the validity 0 adds nothing",
         {{"1.2.1", "0", "0"}, {"1.2.2", "3", "1", "x", "y"}},
         {"1.2.2,3"},
         false},
        {"any other validity adds",
         {{"1.2.1", "1", "00"}, {"1.2.2", "1", ""}},
         {"1.2.1,1", "1.2.2,1"},
         false},
        {"trailing blanks go, leading ones stay",
         {{" 1.2.3  ", " 2 ", "0  "}, {" 1.2.4 ", "5", "1 "}},
         {" 1.2.4,5"},
         false},
        {"the validity lasts into a shorter row",
         {{"1.2.1", "1", "7"}, {"1.2.2", "4"}, {"1.2.3"}},
         {"1.2.1,1", "1.2.2,4", "1.2.3,4"},
         false},
        {"a sixth column ends the reading, the keys stay",
         {{"1.2.1", "0", "1"}, {"1.2.2", "0", "1", "", "", ""}},
         {"1.2.1,0"},
         true},
        {"a column longer than the limit ends it too",
         {{"1.2.1", "0", "1"}, {longUid, "0", "1"}},
         {"1.2.1,0"},
         true},
        {"the longest column is taken", {{longUid.substr(1), "0", "1"}}, {longUid.substr(1) + ",0"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        AnnotationVaridResultHandler handler(keys);
        const std::string bytes = kytest::resultOfRows(c.rows);
        if (c.refused) {
            try {
                kytest::parseAnswer(handler, bytes);
                ADD_FAILURE() << c.name;
            } catch (const ZubReadException& e) {
                EXPECT_STREQ(e.what(), "") << c.name;
            }
        } else {
            EXPECT_NO_THROW(kytest::parseAnswer(handler, bytes)) << c.name;
            // Rows that add no key are counted too: the first case has two rows and one key.
            EXPECT_EQ(handler.getRowCount(), static_cast<int>(c.rows.size())) << c.name;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
    }

    // A claimed length of 10 MB is refused before a byte is read or a buffer sized by it.
    std::vector<std::string> keys;
    AnnotationVaridResultHandler handler(keys);
    const std::string few = "1.2.3";
    // The handler is called directly with five bytes to read. Had it read any before refusing, the
    // position would have moved from 0 even though the exception still came.
    MemZubStream stream;
    stream.attach(few.data(), few.size());
    EXPECT_THROW(handler.onField(stream, 10 * 1000 * 1000), ZubReadException);
    EXPECT_EQ(stream.getPosition(), 0u);
}

} // namespace
