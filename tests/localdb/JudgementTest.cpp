// The judgement results on real databases: cleared, exported as INI and CSV files (read back by
// Python's configparser) and imported again through the procedure "Velto_Regist ".

#include "LocalInstallation.h"

#include "core/db/DBListResultReader.h"

#include <gtest/gtest.h>

#include <filesystem>

using kytest::Backend;
using kytest::LocalInstallation;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Takes judgements from database rows to files and back, once for each backend. The fixture seeds
// an installation with studies, judgements and source files; the tests then call its LocalDB and
// look at the table, the written files and the log. Import tests use a second installation that
// has the same studies but no judgements, so rows found there came from the files. Rows are
// compared by position, so the column order here and the sort by Target_UID are part of what the
// tests expect.
const char* const kJudgeColumns =
    "SELECT Target_UID,Visit,Cycle,Marker,Recist_Judge,Who_Judge,Comment,Judge_Date FROM VeltoJudge ORDER BY "
    "Target_UID";

// "P/2" has a character that cannot stand in a file name, and the third study never gets a
// judgement in the fixture.
void addStudies(LocalInstallation& at) {
    for (const auto& [uid, patient] : std::vector<std::pair<std::string, std::string>>{
             {"1.2.392.1", "P1"}, {"1.2.392.2", "P/2"}, {"1.2.392.3", "P3"}}) {
        at.exec("INSERT INTO LocalStudy (Study_Instance_UID,Patient_ID,Create_Date) VALUES (?,?,?)",
                {uid, patient, "20240301"});
    }
}

// Takes exactly eight values in the order of the columns. They are bound, so quotes and line
// breaks reach the table unchanged.
void addJudgement(LocalInstallation& at, const std::vector<std::string>& values) {
    at.exec(
        "INSERT INTO VeltoJudge (Target_UID,Visit,Cycle,Marker,Recist_Judge,Who_Judge,Comment,Judge_Date) "
        "VALUES (?,?,?,?,?,?,?,?)",
        values);
}

Rows judgements(LocalInstallation& at) {
    Rows rows;
    DBListResultReader reader(&rows);
    at.db->getDatabase()->select(kJudgeColumns, {}, &reader);
    return rows;
}

// The sections and "section.key=value" lines of an INI file as configparser reads it.
std::string configParser(const std::string& path) {
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // lower. Its default strict mode refuses a repeated section or key, so exit code 0 also shows
    // that nothing was written twice. The path is pasted into a Python literal and must not hold a
    // quote or a backslash.
    const auto r = kytest::runPython("import configparser, sys\n"
                                     "c = configparser.RawConfigParser()\n"
                                     "c.optionxform = str\n"
                                     "c.read(sys.argv[1] if len(sys.argv) > 1 else '" +
                                     path +
                                     "', encoding='utf-8')\n"
                                     "for s in c.sections():\n"
                                     "    print('[' + s + ']')\n"
                                     "    for k, v in c.items(s):\n"
                                     "        print(s + '.' + k + '=' + v)\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

class JudgementTest : public testing::TestWithParam<Backend> {
protected:
    JudgementTest() : at(GetParam()) {
        addStudies(at);
        // The quote in the marker and the line break in the comment are there to test escaping on
        // the way out and in.
        addJudgement(at, {"1.2.392.1", "3", "C1", "M'1", "PR", "SD", "line1\r\nline2", "20240320"});
        addJudgement(at, {"1.2.392.2", "1", "C2", "M2", "CR", "PD", "", "20240321"});
        addJudgement(at, {"9.9.9", "1", "", "", "", "", "", ""}); // no study: never exported
        std::filesystem::create_directories(root.file("velto"));
        // This source has no TARGET section, so the export has to add one; the next source has one
        // with an outdated VISIT, which has to be replaced.
        kytest::writeFile(root.file("velto/1.2.392.1.ini"),
                          "[RECIST:1]\r\nTARGET1=10\r\n[RECIST:2]\r\nTARGET1=5\r\n"
                          "[SUMMARY]\r\nCOMMENT=line1<br>line2\r\n");
        kytest::writeFile(root.file("velto/1.2.392.2.ini"),
                          "[TARGET]\r\nVISIT=old\r\n[SUMMARY]\r\nCOMMENT=\r\n");
        std::filesystem::create_directories(root.file("csv"));
        // CSV files are named by patient ID and visit: P1 with visit 3 gives P1_3.csv.
        kytest::writeFile(root.file("csv/P1_3.csv"), "a,b\r\n");
        kytest::writeFile(root.file("csv/P_2_1.csv"), "c,d\r\n");
        std::filesystem::create_directories(exportDir.file("judge"));
    }

    // Ends in a slash, because callers append the file name directly.
    std::string judgeFolder() const { return exportDir.file("judge/"); }
    // The empty last argument asks for all judgements; a study UID there limits the export to that
    // study.
    bool exportAll() {
        return at.db->exportJudgement(judgeFolder(), root.file("velto/"), root.file("csv/"), "");
    }

    LocalInstallation at;
    kytest::TempDir root;
    kytest::TempDir exportDir;
};

} // namespace

TEST_P(JudgementTest, ClearKeepsVisitCycleAndMarker) {
    EXPECT_TRUE(at.db->clearJudgement("1.2.392.1"));
    EXPECT_TRUE(at.db->clearJudgement("1.2.392.3")); // no row: nothing changes
    EXPECT_EQ(judgements(at)[0], (std::vector<std::string>{"1.2.392.1", "3", "C1", "M'1", "", "", "", ""}));
    // Column 4 is Recist_Judge: the other study keeps its result.
    EXPECT_EQ(judgements(at)[1][4], "CR");
}

TEST_P(JudgementTest, ExportWritesTheSourceFileWithTheKeysAndCopiesTheCsv) {
    ASSERT_TRUE(exportAll()) << at.logText();
    // The sections of the source come first and in their order, then the added TARGET and JUDGE.
    EXPECT_EQ(configParser(judgeFolder() + "1.2.392.1.ini"),
              "[RECIST:1]\nRECIST:1.TARGET1=10\n[RECIST:2]\nRECIST:2.TARGET1=5\n[SUMMARY]\nSUMMARY.COMMENT="
              "line1<br>line2\n"
              "[TARGET]\nTARGET.STUDY_IUID=1.2.392.1\nTARGET.PATIENT_ID=P1\nTARGET.VISIT=3\nTARGET.CYCLE=C1\n"
              "TARGET.MARKER=M'1\n[JUDGE]\nJUDGE.RECIST=PR\nJUDGE.WHO=SD\nJUDGE.TIMESTAMP=20240320\n");
    // A TARGET section of the source keeps its place.
    EXPECT_EQ(
        configParser(judgeFolder() + "1.2.392.2.ini"),
        "[TARGET]\nTARGET.VISIT=1\nTARGET.STUDY_IUID=1.2.392.2\nTARGET.PATIENT_ID=P/2\nTARGET.CYCLE=C2\n"
        "TARGET.MARKER=M2\n[SUMMARY]\nSUMMARY.COMMENT=\n[JUDGE]\nJUDGE.RECIST=CR\nJUDGE.WHO=PD\n"
        "JUDGE.TIMESTAMP=20240321\n");
    // The patient ID "P/2" names its CSV file as "P_2".
    EXPECT_EQ(kytest::namesIn(judgeFolder()),
              (std::vector<std::string>{"1.2.392.1.ini", "1.2.392.2.ini", "P1_3.csv", "P_2_1.csv"}));
    EXPECT_EQ(kytest::readFile(judgeFolder() + "P1_3.csv"), "a,b\r\n");

    // Asking for one study without a judgement is a failure, whereas exporting everything from an
    // empty table below succeeds and writes no file.
    EXPECT_FALSE(at.db->exportJudgement(judgeFolder(), root.file("velto/"), root.file("csv/"), "1.2.392.3"));
    EXPECT_NE(at.logText().find("not found judge."), std::string::npos);
    at.exec("DELETE FROM VeltoJudge");
    kytest::TempDir empty;
    EXPECT_TRUE(at.db->exportJudgement(empty.path(), root.file("velto/"), root.file("csv/"), ""));
    EXPECT_TRUE(kytest::namesIn(empty.path()).empty());
}

TEST_P(JudgementTest, ImportRecordsTheSameRowsThroughTheProcedure) {
    ASSERT_TRUE(exportAll()) << at.logText();
    LocalInstallation target(GetParam());
    addStudies(target);
    kytest::TempDir targetRoot;
    std::filesystem::create_directories(targetRoot.file("velto"));
    std::filesystem::create_directories(targetRoot.file("csv"));
    Rows expected = judgements(at);
    // The rows are sorted by UID, so the one to leave out is the last.
    expected.pop_back();                      // 9.9.9 has no study
    for (int round = 0; round < 2; ++round) { // a second import changes nothing
        ASSERT_TRUE(
            target.db->importJudgement(judgeFolder(), targetRoot.file("velto/"), targetRoot.file("csv/")))
            << target.logText();
        EXPECT_EQ(judgements(target), expected);
    }
    // The imported INI file is kept byte for byte in the velto folder of the target.
    EXPECT_EQ(kytest::readFile(targetRoot.file("velto/1.2.392.1.ini")),
              kytest::readFile(judgeFolder() + "1.2.392.1.ini"));
    EXPECT_EQ(kytest::namesIn(targetRoot.file("csv")), (std::vector<std::string>{"P1_3.csv", "P_2_1.csv"}));
}

TEST_P(JudgementTest, ImportSkipsFilesThatCannotBeRecorded) {
    LocalInstallation target(GetParam());
    addStudies(target);
    kytest::TempDir in;
    kytest::TempDir velto;
    // The given lines land inside the TARGET section and must end in CR LF, or the SUMMARY heading
    // would join the last of them. The parameter hides the installation of the same name.
    const auto ini = [&](const std::string& name, const std::string& target) {
        kytest::writeFile(in.file(name), "[TARGET]\r\n" + target + "[SUMMARY]\r\nCOMMENT=it's<br>ok\r\n");
    };
    // Of the four files, a.ini and d.ini are recorded. b.ini lacks the patient ID, and c.ini has a
    // path where the UID belongs.
    ini("a.ini", "PATIENT_ID=P3\r\nSTUDY_IUID=1.2.392.3\r\nVISIT=x\r\nMARKER=m'\r\n");
    ini("b.ini", "STUDY_IUID=1.2.392.2\r\nVISIT=1\r\n");
    ini("c.ini", "PATIENT_ID=P2\r\nSTUDY_IUID=../../evil\r\nVISIT=1\r\n");
    // The row itself is recorded, but ID ".." and visit "." make the CSV name ".._..csv", which is
    // refused once a CSV folder is given.
    ini("d.ini", "PATIENT_ID=..\r\nSTUDY_IUID=1.2.392.1\r\nVISIT=.\r\n");
    std::filesystem::create_directories(in.file("sub"));
    // Complete in itself, but in a subfolder, which the import does not enter: its study gets no
    // row.
    kytest::writeFile(in.file("sub/e.ini"),
                      "[TARGET]\r\nPATIENT_ID=P\r\nSTUDY_IUID=1.2.392.2\r\nVISIT=1\r\n");
    kytest::writeFile(in.file("P3_x.csv"), "x");
    kytest::writeFile(in.file(".._..csv"), "dots");

    // Skipped files do not make the import fail; they only leave a message in the log.
    ASSERT_TRUE(target.db->importJudgement(in.path(), velto.path(), "")) << target.logText();
    // VISIT "x" passes 0; the CSV file goes nowhere without a CSV folder.
    EXPECT_EQ(judgements(target), (Rows{{"1.2.392.1", "0", "", "", "", "", "it's\r\nok", ""},
                                        {"1.2.392.3", "0", "", "m'", "", "", "it's\r\nok", ""}}));
    EXPECT_EQ(kytest::namesIn(velto.path()), (std::vector<std::string>{"1.2.392.1.ini", "1.2.392.3.ini"}));
    const std::string log = target.logText();
    EXPECT_NE(log.find("PatientID is empty!"), std::string::npos);
    EXPECT_NE(log.find("invalid Study Instance UID."), std::string::npos);

    kytest::TempDir csv;
    ASSERT_TRUE(target.db->importJudgement(in.path(), velto.path(), csv.path()));
    // The CSV name uses the visit as written, "x", although the row holds 0.
    EXPECT_EQ(kytest::namesIn(csv.path()), (std::vector<std::string>{"P3_x.csv"}));
    EXPECT_NE(target.logText().find("invalid judgement CSV name."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, JudgementTest, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);
