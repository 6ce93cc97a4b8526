// The study list saved as CSV the way it is shown, read back with Python's csv module.

#include <gtest/gtest.h>

#include <filesystem>

#include "lists/StudyCommandTestHost.h"
#include "shell/CommandIds.h"
#include "support/TestSupport.h"

namespace study_list_csv_test {

/// The cells of a CSV file as Python's csv module reads them: one line per row, the cells
/// joined by " | ".
std::string pythonCells(const std::string& path) {
    const kytest::RunResult r = kytest::run({"python3", "-c",
                                             "import csv, sys\n"
                                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                             "    for row in csv.reader(f):\n"
                                             "        print(' | '.join(row))\n",
                                             path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

struct CsvFixture {
    CsvFixture() {
        f.host.common.setString("STUDYLIST", "LIST", "PATIENT_ID,NAME");
        f.host.common.setString("STUDYLIST", "SORT", "PATIENT_ID");
        f.host.addStudy(kSourceImageServer,
                        {{StudyColumn::PatientId, "P2"}, {StudyColumn::Name, "Doe, \"Jo\""}});
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P1"}, {StudyColumn::Name, "Roe"}});
        f.show();
        f.commands.chosenPath = dir.file("list.csv");
    }
    std::string save() {
        f.view.onCommand(cmd::kSaveResult);
        return kytest::readFile(dir.file("list.csv"));
    }

    kytest::TempDir dir;
    kytest::CommandView f;
};

TEST(StudyListCsv, TheListAsShownInBothForms) {
    CsvFixture c;
    EXPECT_EQ(c.save(), "=\"Patient ID\",=\"Patient name (ideogram)\"\r\n=\"P1\",=\"Roe\"\r\n=\"P2\",=\"Doe, "
                        "\"\"Jo\"\"\"\r\n");
    EXPECT_EQ(c.f.commands.fileChoices.back().first, "Specify saving destination.");
    EXPECT_EQ(c.f.commands.fileChoices.back().second, "CSV file (*.csv)|*.csv| All (*.*)|*.*||");
    EXPECT_TRUE(c.f.commands.fileChoices.back().save);

    c.f.host.user.setString("SAVECSV", "USE_EQUAL_AS_DELIM", "false");
    EXPECT_EQ(
        c.save(),
        "\"Patient ID\",\"Patient name (ideogram)\"\r\n\"P1\",\"Roe\"\r\n\"P2\",\"Doe, \"\"Jo\"\"\"\r\n");
    // A comma stays inside its field, a quote comes back as one.
    EXPECT_EQ(pythonCells(c.dir.file("list.csv")),
              "Patient ID | Patient name (ideogram)\nP1 | Roe\nP2 | Doe, \"Jo\"\n");
    EXPECT_TRUE(c.f.boxes.empty());
}

TEST(StudyListCsv, CancelOrAFailedWriteLeavesNoFile) {
    CsvFixture c;
    c.f.commands.chosenPath.clear();
    EXPECT_EQ(c.save(), "");
    EXPECT_FALSE(std::filesystem::exists(c.dir.file("list.csv")));

    // A folder where the file belongs: our message, nothing half written.
    std::filesystem::create_directories(c.dir.file("list.csv"));
    c.f.commands.chosenPath = c.dir.file("list.csv");
    c.f.view.onCommand(cmd::kSaveResult);
    ASSERT_EQ(c.f.boxes.size(), 1u);
    EXPECT_EQ(c.f.boxes[0], "The study list could not be written to the file.\n" + c.dir.file("list.csv"));
    EXPECT_TRUE(std::filesystem::is_directory(c.dir.file("list.csv")));

    // A user whose rights hide the command gets nothing either.
    c.f.host.hidden.insert(cmd::kSaveResult);
    c.f.commands.chosenPath = c.dir.file("other.csv");
    c.f.view.onCommand(cmd::kSaveResult);
    EXPECT_FALSE(std::filesystem::exists(c.dir.file("other.csv")));
    EXPECT_EQ(c.f.commands.fileChoices.size(), 2u);
}

} // namespace study_list_csv_test
