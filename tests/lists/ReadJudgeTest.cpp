// The reading-judgement commands against the stand-in image server: the parameter text of
// "SaveReadJudge.sql" in its request log, the row its database keeps, the list's texts, and a
// server that fails or refuses.

#include <gtest/gtest.h>

#include "lists/StudyCommandTestHost.h"
#include "server/ZubRequester.h"
#include "shell/CommandIds.h"
#include "support/ZubServerProcess.h"

namespace read_judge_test {

// The offset from kJudgeNotRead is not the value stored: offsets 0 and 1 are sent as judge=0 and
// judge=1, but offset 4 is sent as judge=3.
constexpr int kNotRead = cmd::kJudgeNotRead;
constexpr int kRead = cmd::kJudgeNotRead + 1;
constexpr int kAbnormal = cmd::kJudgeNotRead + 4;

// Every test gets its own server process and database, two studies that can reach the server and
// one that cannot. Results are checked in three places: the request log, the server's table and
// the columns of the list.
class ReadJudgeTest : public testing::Test {
protected:
    ReadJudgeTest() {
        requester.setServerUrl(server.url(), "");
        server1 = addStudy(kSourceImageServer, "E1");
        // The quote in the exam ID would end an SQL string early if it were sent as it stands.
        server2 = addStudy(kSourceImageServer, "E'2");
        local = addStudy(kSourceLocalDatabase, "L1");
        f.show();
    }

    // Numbers the UIDs from a counter, giving 1.2.1, 1.2.2 and 1.2.3, so no two studies of a test
    // share one.
    StudyInfo* addStudy(int source, const std::string& exam) {
        StudyInfo* study =
            f.host.addStudy(source, {{StudyColumn::ExamId, exam},
                                     {StudyColumn::StudyIuid, "1.2." + std::to_string(++m_studies)}});
        // The requester is a study's way to the server. The local study stays without one, and its
        // judgement must not cause a request.
        if (source == kSourceImageServer) {
            study->setRequester(&requester);
        }
        return study;
    }

    void judge(const std::vector<StudyInfo*>& studies, int command) {
        f.selectStudies(studies);
        f.view.onCommand(command);
    }

    // The log covers the whole life of the server, so expected counts include the requests of
    // earlier steps in the same test.
    std::vector<std::string> judgeRequests() const {
        return kytest::requestBodiesWith(server, "SaveReadJudge.sql");
    }
    // Asks the server's database file directly through the sqlite3 program, independently of what
    // the client believes it saved.
    std::string storedJudgements() const {
        return kytest::run({"sqlite3", "-separator", "|", server.databasePath(),
                            "SELECT Exam_ID, Judge, Description, UserName FROM ReadJudge ORDER BY Exam_ID"})
            .out;
    }
    // Joins the three judgement columns so that one comparison covers them; "||" means that all
    // three are empty.
    static std::string columns(const StudyInfo& study) {
        return study.getValue(StudyColumn::ReadJudge) + "|" + study.getValue(StudyColumn::ReadDescription) +
               "|" + study.getValue(StudyColumn::ReadUser);
    }

    kytest::ZubServerProcess server;
    // Declared before f, so it is destroyed after the view and the studies that point to it.
    ZubRequester requester{nullptr};
    kytest::CommandView f;
    StudyInfo* server1 = nullptr;
    StudyInfo* server2 = nullptr;
    StudyInfo* local = nullptr;

private:
    int m_studies = 0;
};

TEST_F(ReadJudgeTest, EachChangeIsSentOnceAndResetEmptiesTheTexts) {
    judge({server1}, kRead);
    // Repeating the judgement a study already has sends nothing, which is why just one request is
    // expected below.
    judge({server1}, kRead);
    EXPECT_EQ(
        judgeRequests(),
        (std::vector<std::string>{
            "MfcISAPICommand=sqlminus&file=SaveReadJudge.sql&exam=E1&judge=1&desc=&user=reader\\r\\n"}));
    EXPECT_EQ(columns(*server1), "complete||reader");
    EXPECT_EQ(f.view.listCtrl()->getItemCount(), 3);

    // Gives the reset something to empty: the text must be gone from the request as well as from
    // the list.
    server1->setValue(StudyColumn::ReadDescription, "seen");
    judge({server1}, kNotRead);
    EXPECT_EQ(judgeRequests().back(),
              "MfcISAPICommand=sqlminus&file=SaveReadJudge.sql&exam=E1&judge=0&desc=&user=\\r\\n");
    EXPECT_EQ(columns(*server1), "||");
    // A reset keeps the row, with judgement 0 and blank texts, instead of deleting it.
    EXPECT_EQ(storedJudgements(), "E1|0||\n");
}

// Two escapes in a fixed order. The quote is doubled for SQL, and the result is then encoded for
// the request, so ' becomes '' and then %27%27. A space becomes + and & becomes %26, since a bare
// & would start a new parameter. The table holds the single quote again.
TEST_F(ReadJudgeTest, QuotesAreDoubledThenEncodedAndStoredAsOne) {
    server2->setValue(StudyColumn::ReadDescription, "O'Brien & co");
    f.commands.userName = "d'Arc";
    judge({server2}, kAbnormal);
    EXPECT_EQ(judgeRequests(),
              (std::vector<std::string>{"MfcISAPICommand=sqlminus&file=SaveReadJudge.sql&exam=E%27%272"
                                        "&judge=3&desc=O%27%27Brien+%26+co&user=d%27%27Arc\\r\\n"}));
    EXPECT_EQ(storedJudgements(), "E'2|3|O'Brien & co|d'Arc\n");
}

TEST_F(ReadJudgeTest, LocalStudiesChangeOnlyInTheList) {
    // A mixed selection: both studies change in the list, but only the server study produces a
    // request and a row.
    judge({local, server1}, kAbnormal);
    EXPECT_EQ(local->getValue(StudyColumn::ReadJudge), "problem");
    EXPECT_EQ(server1->getValue(StudyColumn::ReadJudge), "problem");
    EXPECT_EQ(judgeRequests().size(), 1u);
    EXPECT_EQ(storedJudgements(), "E1|3||reader\n");
}

TEST_F(ReadJudgeTest, AFailingServerStopsTheCommandAndKeepsTheOldJudgement) {
    judge({server1, server2}, kRead);
    ASSERT_EQ(judgeRequests().size(), 2u);

    // The server refuses the first study: its old state comes back and the second is not judged.
    server.seed("INSERT INTO RefusedKey VALUES ('E1')");
    judge({server1, server2}, kAbnormal);
    ASSERT_EQ(f.boxes.size(), 1u);
    // Position 0 means that the box starts with this text; the reason given by the server follows
    // it.
    EXPECT_EQ(f.boxes[0].rfind("Failed to update the judgement data\n", 0), 0u) << f.boxes[0];
    EXPECT_NE(f.boxes[0].find("refused: E1"), std::string::npos) << f.boxes[0];
    EXPECT_EQ(columns(*server1), "complete||reader");
    EXPECT_EQ(server1->getReadJudgement(), 1);
    EXPECT_EQ(server2->getReadJudgement(), 1);
    // Two requests from the first step and the refused one. A fourth would mean that the command
    // went on to server2 after the failure.
    EXPECT_EQ(judgeRequests().size(), 3u);

    // A server that is gone fails the same way.
    server.stop();
    // server2 still has its first judgement, so this is a real change that has to try the server.
    judge({server2}, kAbnormal);
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(f.boxes[1].rfind("Failed to update the judgement data\n", 0), 0u) << f.boxes[1];
    EXPECT_EQ(columns(*server2), "complete||reader");
}

} // namespace read_judge_test
