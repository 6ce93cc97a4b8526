// The study lists' dialogs as the application opens them: each call runs its own dialog on the
// given records, and the judgement CSV is written from the judgement file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "dialogs/ClientStudyDialogs.h"
#include "dialogs/Dialog.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/TestSupport.h"

namespace client_study_dialogs_test {

// Checks that each study dialog call opens its own dialog and turns the result into true for OK
// and false for Cancel. The run hook is replaced, so no dialog is really shown: it notes the
// template id and returns the prepared answer. The second half needs no dialog and writes a
// judgement CSV from an ini file in a temporary folder.
TEST(ClientStudyDialogs, EachCallRunsItsDialogAndAnswersItsResult) {
    dialogtest::Stores stores;
    dialogtest::ScriptedBoxes boxes;
    dialogs::ClientStudyDialogs studyDialogs(stores.context);
    std::vector<int> opened;
    int answer = platform::kIdOk;
    studyDialogs.run = [&](dialogs::Dialog& dialog, QWidget*) {
        opened.push_back(dialog.dialogTemplate().id);
        return answer;
    };
    StudyInfo study(kSourceLocalDatabase);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    StudyInfoList studies(false);
    studies.push_back(&study);
    // Both answers go through the same five calls, so the five template ids must appear twice, in
    // call order.
    for (const int result : {platform::kIdOk, platform::kIdCancel}) {
        answer = result;
        const bool ok = result == platform::kIdOk;
        EXPECT_EQ(studyDialogs.editComment(nullptr, studies), ok);
        EXPECT_EQ(studyDialogs.readingRequest(nullptr, studies), ok);
        EXPECT_EQ(studyDialogs.linkPatient(nullptr, study), ok);
        EXPECT_EQ(studyDialogs.editCycle(nullptr, study), ok);
        EXPECT_EQ(studyDialogs.editProtocol(nullptr, study, *series), ok);
    }
    EXPECT_EQ(opened, (std::vector<int>{238, 197, 201, 211, 212, 238, 197, 201, 211, 212}));
    EXPECT_FALSE(studyDialogs.deletePatientLinks("P1")) << "no image server";

    kytest::TempDir dir;
    kytest::writeFile(dir.file("1.2.3.ini"), "[SUMMARY]\r\nRECIST=5\r\n");
    EXPECT_TRUE(studyDialogs.writeJudgementCsv(dir.file("1.2.3.ini"), study, false, dir.file("out.csv")));
    // The RECIST value 5 from the ini file has to come out as PD on a line of its own.
    EXPECT_NE(kytest::readFile(dir.file("out.csv")).find("\r\nPD\r\n"), std::string::npos);
    // The folder "none" is never created, so the output file cannot be opened and the call must
    // report failure.
    EXPECT_FALSE(
        studyDialogs.writeJudgementCsv(dir.file("1.2.3.ini"), study, true, dir.file("none/out.csv")));
}

} // namespace client_study_dialogs_test
