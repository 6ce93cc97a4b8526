// Folding one search's duplicate studies under the "STUDY_UNIFY" settings, and the merge report.

#include "net/StudyUnify.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings/IniFileManager.h"
#include "platform/desktop/Desktop.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/TestSupport.h"

namespace {

// One study to build. The trailing defaults let a case spell out only what it varies; a row of
// four values gets no accession number, source 5 and server "PACS".
struct Row {
    const char* exam;
    const char* patient;
    const char* date;
    const char* ae;
    const char* accession = "";
    int source = 5;
    const char* server = "PACS";
};

// Appends one new study per row, in row order. That order matters, because rows that tie in the
// sort are expected to keep it.
void fill(StudyInfoList& list, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        auto* study = new StudyInfo(row.source);
        study->setValue(StudyColumn::ExamId, row.exam);
        study->setValue(StudyColumn::StudyIuid, "1.2"); // equal: the sort keeps the rows in order
        study->setValue(StudyColumn::PatientId, row.patient);
        study->setValue(StudyColumn::StudyDateReceived, row.date);
        study->setValue(StudyColumn::ServerName, row.server);
        study->setValue(StudyColumn::AccessionNo, row.accession);
        study->setValue(StudyColumn::AeTitleReceived, row.ae);
        // Called once the received date is stored, so the derived date and time have a value to
        // work from.
        study->deriveDateTime();
        list.push_back(study);
    }
}

// Joins the remaining exam IDs with spaces, so one comparison checks both which studies survived
// and their order.
std::string exams(const StudyInfoList& list) {
    std::string text;
    for (const StudyInfo* study : list)
        text += (text.empty() ? "" : " ") + study->getValue(StudyColumn::ExamId);
    return text;
}

// The ini lives only inside this function, so the returned object has to work from what load()
// took out of it.
StudyUnify loaded(const std::vector<std::pair<const char*, const char*>>& settings) {
    IniFileManager ini;
    for (const auto& [key, value] : settings)
        ini.setString("STUDY_UNIFY", key, value);
    StudyUnify unify;
    unify.load(ini);
    return unify;
}

} // namespace

// All four rows share patient and date, so without a filter they fold into E1 whatever their AE
// title. With CT1 included, E2 folds into E1 while E3 and E4 stay apart. Under key 1 nothing
// folds, as no row has an accession number. The result is false when folding is off or the key is
// unknown, and true when it ran, even if nothing folded.
TEST(StudyUnifyTest, SettingsDecideWhichStudiesFold) {
    const std::vector<Row> rows = {{"E1", "P", "20240401", "CT1"},
                                   {"E2", "P", "20240401", "CT1"},
                                   {"E3", "P", "20240401", "MR1"},
                                   {"E4", "P", "20240401", "MR1"}};
    const struct {
        const char* description;
        std::vector<std::pair<const char*, const char*>> settings;
        bool result;
        const char* kept;
    } cases[] = {
        {"off", {{"USE", "false"}, {"STUDY_UNIFY_KEY", "0"}}, false, "E1 E2 E3 E4"},
        {"no filter", {{"USE", "true"}}, true, "E1"},
        {"include list without a type turns the filter on",
         {{"USE", "true"}, {"STUDY_UNIFY_KEY", "0"}, {"AE", "CT1"}},
         true,
         "E1 E3 E4"},
        {"include list without a type under key 1 filters nothing",
         {{"USE", "true"}, {"STUDY_UNIFY_KEY", "1"}, {"AE", "CT1"}},
         true,
         "E1 E2 E3 E4"},
        {"exclude list",
         {{"USE", "true"}, {"AE_FILTER", "true"}, {"AE_FILTER_TYPE", "1"}, {"AE_EXCLUDE", "MR1"}},
         true,
         "E1 E3 E4"},
        {"include list trimmed, blank titles dropped",
         {{"USE", "true"}, {"AE_FILTER", "true"}, {"AE_FILTER_TYPE", "0"}, {"AE", " MR1 / /X"}},
         true,
         "E1 E2 E3"},
        {"empty include list filters nothing",
         {{"USE", "true"}, {"AE_FILTER", "true"}, {"AE_FILTER_TYPE", "0"}},
         true,
         "E1"},
        {"unknown key", {{"USE", "true"}, {"STUDY_UNIFY_KEY", "2"}}, false, "E1 E2 E3 E4"},
    };
    for (const auto& c : cases) {
        // unify() changes the list in place, so each case starts from a newly filled one.
        StudyInfoList list(true);
        fill(list, rows);
        StudyUnify unify = loaded(c.settings);
        EXPECT_EQ(unify.unify(list), c.result) << c.description;
        EXPECT_EQ(exams(list), c.kept) << c.description;
    }
}

// E3 and E4 share "ACC" and fold although their dates differ; E1 and E2 have no number and both
// stay. The list also comes back sorted: empty numbers first, then the later date ahead within
// equal numbers. That puts E2 before E1 and makes E4, not E3, the one kept.
TEST(StudyUnifyTest, ByAccessionNeverFoldsEmptyNumbers) {
    StudyInfoList list(true);
    fill(list, {{"E1", "P", "20240401", "A", ""},
                {"E2", "P", "20240402", "A", ""},
                {"E3", "P", "20240403", "A", "ACC"},
                {"E4", "P", "20240404", "A", "ACC"}});
    StudyUnify unify = loaded({{"USE", "true"}, {"STUDY_UNIFY_KEY", "1"}});
    EXPECT_TRUE(unify.unify(list));
    EXPECT_EQ(exams(list), "E2 E1 E4");
}

TEST(StudyUnifyTest, MergeReportGoesToTheClipboard) {
    kytest::ScopedEnv zone("TZ", std::string("UTC"));
    // Makes the C library pick up the changed TZ, since the report's time stamp is expected in
    // UTC.
    tzset();
    // A known text beforehand, so leftover clipboard content cannot pass for the report.
    platform::desktop::clipboard().setText("before");
    StudyInfoList list(true);
    // Two pairs and a single. E1 and E2 fold on patient and date despite different AE titles and
    // accession numbers; E5 has no partner and must not show up in the report.
    fill(list, {{"E1", "P1", "20240401", "A", "X1"},
                {"E2", "P1", "20240401", "B", "X2"},
                {"E3", "P2", "20240301", "A", "", 1, "SRV"},
                {"E4", "P2", "20240301", "A", "", 1, "SRV"},
                {"E5", "P3", "20240301", "A"}});
    StudyUnify unify = loaded({{"USE", "true"}, {"DUMP", "true"}});
    // Fixes the time before unify() runs, so the heading can be compared exactly.
    unify.clock = [] { return std::time_t{1712000000}; }; // 2024-04-01 19:33:20 UTC
    ASSERT_TRUE(unify.unify(list));
    // "*" marks the study kept and "+" one folded into it, with a blank line before each group.
    // The columns are source, server, patient, AE title, date, accession number and exam; an empty
    // number leaves two tabs in a row. The source 1 pair comes first although it was added later.
    EXPECT_EQ(platform::desktop::clipboard().text().value_or(""), "Merge studies [2024/04/01 19:33:20]\n"
                                                                  "\n"
                                                                  "*\t1\tSRV\tP2\tA\t20240301\t\tE3\n"
                                                                  "+\t1\tSRV\tP2\tA\t20240301\t\tE4\n"
                                                                  "\n"
                                                                  "*\t5\tPACS\tP1\tA\t20240401\tX1\tE1\n"
                                                                  "+\t5\tPACS\tP1\tB\t20240401\tX2\tE2\n");
}

// The patients differ, so nothing folds. DUMP is on and unify() still returns true, which shows
// that the report depends on an actual fold and not on the setting alone.
TEST(StudyUnifyTest, NothingFoldedLeavesTheClipboardAlone) {
    platform::desktop::clipboard().setText("before");
    StudyInfoList list(true);
    fill(list, {{"E1", "P1", "20240401", "A"}, {"E2", "P2", "20240401", "A"}});
    StudyUnify unify = loaded({{"USE", "true"}, {"DUMP", "true"}});
    ASSERT_TRUE(unify.unify(list));
    EXPECT_EQ(platform::desktop::clipboard().text().value_or(""), "before");
}
