// The tumour-response judgement commands of the study list: deleting the results (the judgement
// table on SQLite and PostgreSQL through ODBC, shown by the database shells, and the judgement
// files), writing the CSV files through the judgement record, and the cycle dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lists/StudyCommandTestHost.h"
#include "localdb/LocalInstallation.h"
#include "platform/ipc/WindowMessages.h"
#include "shell/CommandIds.h"

namespace judgement_results_test {

using kytest::Backend;

// The tests compare the whole list of recorded messages with this one value, so a command that
// posts it twice fails as surely as one that never posts it.
constexpr unsigned kSearchAgain = platform::ipc::WM_USER + 44;

// Each test starts with three judged studies. The first two share patient P1 and visit 3, so their
// CSV files compete for one name. The third has path characters in its patient ID and, in the
// list, in its visit, which a file name cannot carry as they stand.
class JudgementResultsTest : public testing::TestWithParam<Backend> {
protected:
    // The folders are made before the studies because addStudy writes an .ini file into velto. The
    // commands get a plain pointer to the connection that at holds.
    JudgementResultsTest() : at(GetParam()) {
        f.commands.local = at.db.get();
        f.host.local.setString("VELTO", "ROOT", root.file("velto"));
        std::filesystem::create_directories(root.file("velto"));
        std::filesystem::create_directories(root.file("csv"));
        study1 = addStudy("1.2.392.1", "P1", "3");
        study2 = addStudy("1.2.392.2", "P1", "3");
        study3 = addStudy("1.2.392.3", "../P3", "1");
        study3->setValue(StudyColumn::VeltoVisit, "1/2");
        // Comes after the studies are in the host's list. The cycle dialog test calls it again for
        // the study it adds later.
        f.show();
    }

    // Ties three things together by UID: the table row, the judgement file and the study in the
    // list. The commands start from the list's study and have to find the other two.
    StudyInfo* addStudy(const std::string& uid, const std::string& patient, const std::string& visit) {
        // Every value column is filled, so a deletion shows exactly which ones it empties:
        // Recist_Judge, Who_Judge and Comment go blank, while UID, visit and cycle stay.
        at.exec("INSERT INTO VeltoJudge (Target_UID,Visit,Cycle,Recist_Judge,Who_Judge,Comment) "
                "VALUES (?,?,'C1','PR','SD','note')",
                {uid, visit});
        kytest::writeFile(root.file("velto/" + uid + ".ini"), "[SUMMARY]\r\nCOMMENT=x\r\n");
        return f.host.addStudy(kSourceLocalDatabase, {{StudyColumn::StudyIuid, uid},
                                                      {StudyColumn::PatientId, patient},
                                                      {StudyColumn::VeltoVisit, visit}});
    }

    // Reads through the database's own shell instead of the connection the commands use, so it
    // shows what really reached the database. The sort by UID puts study1 at index 0, study2 at 1
    // and study3 at 2.
    std::vector<std::string> judgements() const {
        return at.shellRows(
            "SELECT Target_UID, Visit, Cycle, Recist_Judge, Who_Judge, Comment FROM VeltoJudge "
            "ORDER BY Target_UID");
    }

    // Declared before f and so destroyed after it, which keeps the connection behind
    // f.commands.local alive as long as the commands.
    kytest::LocalInstallation at;
    kytest::TempDir root;
    kytest::CommandView f;
    StudyInfo* study1 = nullptr;
    StudyInfo* study2 = nullptr;
    StudyInfo* study3 = nullptr;
};

TEST_P(JudgementResultsTest, DeletingEmptiesTheRowsAndRemovesTheFiles) {
    f.answers = {platform::kIdYes};
    f.selectStudies({study1});
    f.view.onCommand(cmd::kDeleteJudgeResults);
    EXPECT_EQ(f.boxes,
              (std::vector<std::string>{"1 studiy selected.\r\nDo you want to delete the judgment result?"}));
    // The row itself survives: "3|C1|||" is visit and cycle followed by three blank values. The
    // rows of studies that were not selected are unchanged.
    EXPECT_EQ(judgements(), (std::vector<std::string>{"1.2.392.1|3|C1|||", "1.2.392.2|3|C1|PR|SD|note",
                                                      "1.2.392.3|1|C1|PR|SD|note"}));
    EXPECT_FALSE(std::filesystem::exists(root.file("velto/1.2.392.1.ini")));
    EXPECT_TRUE(std::filesystem::exists(root.file("velto/1.2.392.2.ini")));
    EXPECT_EQ(f.host.mainMessages, (std::vector<unsigned>{kSearchAgain}));

    // No keeps everything; two studies are counted in the other text.
    f.answers = {platform::kIdNo};
    f.selectStudies({study2, study3});
    f.view.onCommand(cmd::kDeleteJudgeResults);
    EXPECT_EQ(f.boxes.back(), "2 studies selected.\r\nDo you want to delete the judgment result?");
    EXPECT_TRUE(std::filesystem::exists(root.file("velto/1.2.392.2.ini")));
    EXPECT_EQ(judgements()[1], "1.2.392.2|3|C1|PR|SD|note");

    // A UID that is no UID names no file: its row is emptied, nothing outside the folder goes.
    kytest::writeFile(root.file("keep.ini"), "k");
    // With the folder in front and .ini behind, this UID would give velto/../keep.ini, which is
    // the file written just above.
    study2->setValue(StudyColumn::StudyIuid, "../keep");
    f.answers = {platform::kIdYes};
    f.selectStudies({study2});
    f.view.onCommand(cmd::kDeleteJudgeResults);
    EXPECT_TRUE(std::filesystem::exists(root.file("keep.ini")));
}

// Either condition alone must stop both commands before they ask anything. The feature is switched
// back on before the database is taken away, so the second half tests the missing database alone.
TEST_P(JudgementResultsTest, NothingWithoutTheFeatureOrTheDatabase) {
    f.selectStudies({study1});
    f.commands.judgement = false;
    f.view.onCommand(cmd::kDeleteJudgeResults);
    f.view.onCommand(cmd::kJudgeResultsCsv);
    f.commands.judgement = true;
    f.commands.local = nullptr;
    f.view.onCommand(cmd::kDeleteJudgeResults);
    f.view.onCommand(cmd::kJudgeResultsCsv);
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_TRUE(f.commands.folderChoices.empty());
    // The shell does not depend on f.commands.local, so the table can still be read here.
    EXPECT_EQ(judgements()[0], "1.2.392.1|3|C1|PR|SD|note");
    EXPECT_TRUE(f.host.mainMessages.empty());
}

// Three runs over the same selection: stored judgements, re-measured ones and two cancelled
// attempts. The counts of CSV writes and posted messages add up across the runs.
TEST_P(JudgementResultsTest, CsvFilesPerPatientAndVisitInTheChosenFolder) {
    // The judgement record writes what it is given; here the file names what it was asked.
    f.dialogs.writeCsv = [](const std::string& judgement, StudyInfo&, bool remeasure,
                            const std::string& csv) {
        kytest::writeFile(csv, judgement + (remeasure ? " measured" : " stored"));
        return true;
    };
    // The remembered folder has to be offered as the start of the folder choice and then be
    // replaced by the folder chosen.
    f.host.previous.setString("VELTO", "CSVPATH", root.file("old"));
    f.commands.chosenFolder = root.file("csv");
    // Has no effect in the first run, where No means that no images are loaded; it matters once
    // Yes asks for them.
    f.commands.loadable = [this](StudyInfo& study) { return &study != study2; };
    f.answers = {platform::kIdNo};
    f.selectStudies({study1, study2, study3});
    f.view.onCommand(cmd::kJudgeResultsCsv);

    ASSERT_EQ(f.commands.folderChoices.size(), 1u);
    EXPECT_EQ(f.commands.folderChoices[0].first, root.file("old"));
    EXPECT_EQ(f.commands.folderChoices[0].second, "Please select the folder");
    EXPECT_EQ(f.host.previous.getString("VELTO", "CSVPATH", ""), root.file("csv"));
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Proceed with recalculating and output?"}));
    // No: every study from its stored judgement; one visit of one patient leaves the later file.
    EXPECT_TRUE(f.commands.seriesLoads.empty());
    // Names are patient, underscore, visit, with each slash turned into an underscore: "../P3" and
    // "1/2" give ".._P3_1_2.csv". Three studies leave two files, because study1 and study2 both
    // become P1_3.csv.
    EXPECT_EQ(kytest::namesIn(root.file("csv")), (std::vector<std::string>{".._P3_1_2.csv", "P1_3.csv"}));
    EXPECT_EQ(kytest::readFile(root.file("csv/P1_3.csv")), root.file("velto/1.2.392.2.ini") + " stored");
    EXPECT_EQ(f.host.mainMessages, (std::vector<unsigned>{kSearchAgain}));

    // Yes re-measures, and a study whose images cannot be loaded gets no file.
    std::filesystem::remove_all(root.file("csv"));
    std::filesystem::create_directories(root.file("csv"));
    f.answers = {platform::kIdYes};
    f.view.onCommand(cmd::kJudgeResultsCsv);
    std::vector<StudyInfo*> loaded = f.commands.seriesLoads;
    // Both lists are sorted by address because only the set of studies matters, not the order in
    // which they were loaded. study2 is in it too: its load is tried and fails.
    std::sort(loaded.begin(), loaded.end());
    std::vector<StudyInfo*> all{study1, study2, study3};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(loaded, all);
    // With study2 left out, nothing overwrites the file of study1 this time.
    EXPECT_EQ(kytest::readFile(root.file("csv/P1_3.csv")), root.file("velto/1.2.392.1.ini") + " measured");
    // Three writes from the first run and two from the second.
    EXPECT_EQ(f.dialogs.csvWrites.size(), 5u);

    // Cancel at the question, or at the folder, writes nothing.
    f.answers = {platform::kIdCancel};
    f.view.onCommand(cmd::kJudgeResultsCsv);
    // An empty path stands for a cancelled folder choice.
    f.commands.chosenFolder.clear();
    f.view.onCommand(cmd::kJudgeResultsCsv);
    EXPECT_EQ(f.dialogs.csvWrites.size(), 5u);
    // One message for each of the two finished runs; the cancelled ones add none.
    EXPECT_EQ(f.host.mainMessages.size(), 2u);
}

// The list is searched again only if the dialog reports a change. A study from the image server is
// turned down with a message before the dialog opens.
TEST_P(JudgementResultsTest, TheCycleDialogForOneLocalStudy) {
    f.selectStudies({study1});
    f.view.onCommand(cmd::kEditCycle);
    ASSERT_EQ(f.dialogs.calls.size(), 1u);
    EXPECT_EQ(f.dialogs.calls[0].dialog, "cycle");
    EXPECT_EQ(f.dialogs.calls[0].studies, (std::vector<StudyInfo*>{study1}));
    EXPECT_EQ(f.host.mainMessages, (std::vector<unsigned>{kSearchAgain}));

    f.dialogs.answer = false;
    f.view.onCommand(cmd::kEditCycle);
    // Still the one message from the first call, since a dialog that answers false changes
    // nothing.
    EXPECT_EQ(f.host.mainMessages.size(), 1u);

    StudyInfo* server = f.host.addStudy(kSourceImageServer, {{StudyColumn::StudyIuid, "1.2.7"}});
    f.show();
    f.selectStudies({server});
    f.view.onCommand(cmd::kEditCycle);
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Only studies on local server are editable."}));
    // The two calls for study1; the server study never reached the dialog.
    EXPECT_EQ(f.dialogs.calls.size(), 2u);
}

// Runs every TEST_P above once for each backend that bothBackends returns.
INSTANTIATE_TEST_SUITE_P(Backends, JudgementResultsTest, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);

} // namespace judgement_results_test
