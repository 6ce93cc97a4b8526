// The local WHERE texts run through the local study search on SQLite and PostgreSQL over the
// shipped schema: the seeded studies are found as typed, and hostile texts change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "core/files/LogWriter.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

using kytest::Backend;

namespace local_condition_run_test {

// Checks that what a user types in the search bar finds the right rows in a real database. The
// fixture applies the schema, loads these five studies and opens a LocalDB on them; found() then
// fills a bar, takes its WHERE text and runs the local study search with it. The whole suite runs
// once for each of the two backends. The rows hold quotes, brackets, LIKE wildcards and a piece of
// SQL, so that a text quoted wrongly would find other rows or fail.
const char* const kSeed = R"(
INSERT INTO LocalStudy (Study_Instance_UID, Patient_ID, Patient_Name, Patient_Kana, Patient_Alphabet,
    Accession_Number, Study_Date, Modality, Create_Date, Entry_Date)
VALUES
('L1', 'P001', '山田^太郎', 'ヤマダ^タロウ', 'YAMADA^TARO', 'A_1', '20240105', 'CT', '20240105', '2024-01-05 10:00:00'),
('L2', 'P002', 'O''Brien^Pat', NULL, NULL, 'A1', '20240110', 'MR', '20240110', '2024-01-10 10:00:00'),
('L3', 'P003', 'Name[x]', NULL, NULL, 'B[1]', '20240201', 'CR', '20240201', '2024-02-01 10:00:00'),
('L4', 'P004', '''; DROP TABLE LocalStudy; --', NULL, NULL, 'X', '20240301', 'CT', '20240301', '2024-03-01 10:00:00'),
('L5', 'P005', 'Other', NULL, 'O_THER', 'A%1', '20240305', 'CT', '20240305', '2024-03-05 23:59:59');
)";

class LocalConditionRun : public testing::TestWithParam<Backend> {
protected:
    // The schema must exist before the seed script inserts into it, and the manager is opened
    // before the LocalDB takes it over.
    LocalConditionRun() : database(GetParam()) {
        database.applySchema();
        kytest::writeFile(folder.file("seed.sql"), kSeed);
        database.runScriptFile(folder.file("seed.sql"));
        log = std::make_unique<LogWriter>(LOG_DEBUG, folder.path().c_str(), "localdb", 30);
        auto manager = std::make_unique<DBManager>(nullptr, log.get(), "DB", database.connectString());
        manager->open();
        db = std::make_unique<LocalDB>(std::move(manager), log.get());
    }

    // The studies the bar's local condition finds, sorted by UID.
    std::vector<std::string> found(kytest::BarApp& app, const kytest::BarInput& input) {
        // A new bar for each input keeps fields of an earlier case from adding to the condition.
        // Sorting the UIDs makes the result independent of the order in which a backend returns
        // rows.
        auto bar = app.makeBar();
        kytest::fillBar(*bar, input);
        std::string where;
        EXPECT_TRUE(bar->makeLocalCondition(where));
        StudyInfoList list(true);
        EXPECT_TRUE(db->searchStudy(&list, where, false)) << where;
        std::vector<std::string> uids;
        for (const StudyInfo* study : list)
            uids.push_back(study->getValue(StudyColumn::StudyIuid).str());
        std::sort(uids.begin(), uids.end());
        return uids;
    }

    // Members are destroyed in reverse order, so the LocalDB goes before the log it was given as a
    // plain pointer, and the log before its folder.
    kytest::TestDatabase database;
    kytest::TempDir folder;
    std::unique_ptr<LogWriter> log;
    std::unique_ptr<LocalDB> db;
};

TEST_P(LocalConditionRun, FindsTheSeededStudiesAsTyped) {
    // "O_" asks for an O followed by some character: O'Brien, Other and the DROP in L4 have one,
    // while TARO in L1 ends with its O. Accession numbers are taken literally instead: as a
    // wildcard, "A%1" would also find "A_1" and "A1", but only L5 is expected.
    const struct {
        kytest::BarInput input;
        std::vector<std::string> found;
    } cases[] = {
        {{.names = "山田"}, {"L1"}},
        {{.names = "ヤマダ"}, {"L1"}},
        {{.names = "O'Brien"}, {"L2"}},
        {{.names = "[x]"}, {"L3"}},
        {{.names = "O_"}, {"L2", "L4", "L5"}}, // a typed "_" stays a wildcard in LIKE
        {{.names = "'; DROP TABLE LocalStudy; --"}, {"L4"}},
        {{.accession = "A_1"}, {"L1"}},
        {{.accession = "B[1]"}, {"L3"}},
        {{.accession = "A%1"}, {"L5"}},
        {{.ids = "P001 P003"}, {"L1", "L3"}},
        {{.ids = "P00*", .names = "TARO"}, {"L1"}},
        {{.from = "2024/01/06", .to = "2024/02/28"}, {"L2", "L3"}},
        {{.to = "2024/01/05"}, {"L1"}},
    };
    kytest::BarApp app;
    for (const auto& c : cases)
        EXPECT_EQ(found(app, c.input), c.found) << c.input.names << c.input.accession << c.input.ids;
    // Update dates are SQL Server date-time literals over whole days: PostgreSQL reads them as
    // time stamps, SQLite compares them with the text it keeps Entry_Date as.
    const struct {
        // L5 was entered at 23:59:59, so a range from 2024/03/05 to the same day finds it only if
        // the end reaches past the last second of that day.
        kytest::BarInput input;
        std::vector<std::string> found;
    } updated[] = {
        {{.from = "2024/03/05", .to = "2024/03/05", .dateKind = 1}, {"L5"}},
        {{.from = "2024/01/10", .to = "2024/02/01", .dateKind = 1}, {"L2", "L3"}},
        {{.from = "2024/03/01", .dateKind = 1}, {"L4", "L5"}},
        {{.to = "2024/01/09", .dateKind = 1}, {"L1"}},
    };
    for (const auto& c : updated)
        EXPECT_EQ(found(app, c.input), c.found) << c.input.from << " - " << c.input.to;
    EXPECT_EQ(database.shellQuery("SELECT COUNT(*) FROM LocalStudy"), "5\n") << "the table is intact";
}

INSTANTIATE_TEST_SUITE_P(Backends, LocalConditionRun, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const testing::TestParamInfo<Backend>& info) {
                             return kytest::backendName(info.param);
                         });

} // namespace local_condition_run_test
