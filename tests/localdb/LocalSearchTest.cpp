// The local study and image searches on real databases: the shipped schema and one seed
// script loaded with sqlite3 and psql, the records compared with what the shells print for the
// same translated statement.

#include "TestDatabase.h"

#include "core/files/LogWriter.h"
#include "core/text/TextUtil.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/LocalDB.h"
#include "localdb/SeriesImageListReader.h"
#include "localdb/StudyListReader.h"
#include "platform/db/TsqlTranslator.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

#include <gtest/gtest.h>

#include <algorithm>

using kytest::Backend;

namespace {

// Every test runs once per backend against a database of its own: the test framework builds a new
// fixture object for each run, so a test may insert, update or take the database down without
// affecting the next one.
class LocalSearchTest : public testing::TestWithParam<Backend> {
protected:
    // The order of these steps matters: the seed script needs the tables of the schema, and the
    // manager needs both the log and a loaded database to connect to.
    LocalSearchTest() : database(GetParam()) {
        database.applySchema();
        database.runScriptFile(kytest::TestDatabase::sourceFile("tests/localdb/fixtures/localdb-seed.sql"));
        log = std::make_unique<LogWriter>(LOG_DEBUG, logFolder.path().c_str(), "localdb", 30);
        auto manager = std::make_unique<DBManager>(nullptr, log.get(), "DB", database.connectString());
        manager->open();
        // The manager moves into the LocalDB here, so the tests reach the connection through
        // db->getDatabase() from now on, while the log stays with the fixture and is lent as a
        // plain pointer.
        db = std::make_unique<LocalDB>(std::move(manager), log.get());
        db->setStoreRoot(store.path());
        db->setDisplayName("Local test");
    }

    // Gives the log written so far, used to explain failed searches and to look for the error line
    // of a failed statement.
    std::string logText() const { return kytest::readFile(log->currentFile()); }

    /// The shell's rows for the statement the search sends, translated as the connection does.
    std::vector<std::vector<std::string>> shellRows(const std::string& tsql) {
        // The dialect comes from the open connection, so the shell gets the statement in the form
        // that this backend understands.
        const auto dialect = db->getDatabase()->dialect();
        const std::string out = database.shellQuery(platform::db::translateTsql(tsql, dialect));
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> lines;
        util::split(lines, out, "\n");
        for (const auto& line : lines) {
            // The shell ends its output with a line break (a count prints as "3\n"), so an empty
            // piece is no row.
            if (line.empty()) {
                continue;
            }
            std::vector<std::string> fields;
            // The shell separates columns with "|". A text that itself holds "|" or a line break
            // would shift the fields, so rows with such texts, like the "[x]^|" below, can't be
            // compared through this helper.
            util::split(fields, line, "|");
            rows.push_back(fields);
        }
        return rows;
    }

    /// Searches with the condition and checks each record against the shell's row, position by
    /// position; the UIDs of the studies found.
    std::vector<std::string> searchAndCompare(const std::string& where, bool firstOnly = false) {
        StudyInfoList list(true);
        // The checks in this helper are EXPECT, since the ASSERT macros return without a value and
        // can't stand in a function that returns one. The code therefore goes on after a failure
        // and has to bound its own loops.
        EXPECT_TRUE(db->searchStudy(&list, where, firstOnly)) << where << "\n" << logText();
        // The statement is built again from the same LocalDB, so filters set on it before the call
        // apply to both sides of the comparison.
        const auto rows = shellRows(db->makeStudySQL(where, firstOnly));
        EXPECT_EQ(list.size(), rows.size()) << where;
        std::vector<std::string> uids;
        // Stops at the shorter of the two results, so a differing row count is reported above
        // without reading past either end.
        for (size_t r = 0; r < list.size() && r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].size(), 52u) << where;
            for (int p = 0; p < 52 && p < static_cast<int>(rows[r].size()); ++p) {
                // Maps a position in the select list to the record's column. A negative result
                // means that the position has no column to compare and is passed over.
                const int column = StudyListReader::studyColumnAt(p);
                // The record's text for this column differs from the stored number, so the number
                // itself is compared. An empty field in the shell's row counts as 0.
                if (column == columnIndex(StudyColumn::ReadJudge)) {
                    // The derived values turn the stored state into its text.
                    EXPECT_EQ(std::to_string(list[r]->getReadJudgement()),
                              rows[r][41].empty() ? "0" : rows[r][41]);
                } else if (column >= 0) {
                    EXPECT_EQ(list[r]->getValue(column), rows[r][static_cast<size_t>(p)])
                        << where << " row " << r << " position " << p;
                }
            }
            // These values don't come from the row: the search has to stamp each record with its
            // source, its LocalDB and the display name set in the fixture.
            EXPECT_EQ(list[r]->getSourceKind(), kSourceLocalDatabase);
            EXPECT_EQ(list[r]->getLocalDB(), db.get());
            EXPECT_EQ(list[r]->getValue(StudyColumn::ServerName), "Local test");
            // The UIDs keep the order of the result, so a caller that compares them with a list
            // checks the sorting of the search as well.
            uids.push_back(list[r]->getValue(StudyColumn::StudyIuid).str());
        }
        return uids;
    }

    // Members are destroyed in reverse order: the LocalDB goes first, then the log it points to,
    // then the folders, and the database last. Moving db above log would leave it with a dangling
    // pointer during teardown.
    kytest::TestDatabase database;
    kytest::TempDir logFolder;
    kytest::TempDir store;
    std::unique_ptr<LogWriter> log;
    std::unique_ptr<LocalDB> db;
};

using Uids = std::vector<std::string>;

// The cast is unchecked: the index must be below getChildCount(), and the child must be a
// SeriesInfo, as the children that the image search adds are.
SeriesInfo* series(const StudyInfo& study, unsigned index) {
    return static_cast<SeriesInfo*>(study.getChild(index));
}

} // namespace

TEST_P(LocalSearchTest, StudiesAgreeWithTheDatabaseShell) {
    // Conditions are written in T-SQL and pass through the translator. In the CHAR case, 95, 91
    // and 93 are "_", "[" and "]", so the condition asks for the comment "a_b [c] 100%".
    const struct {
        const char* where;
        Uids uids;
    } cases[] = {
        {"", {"1.2.392.1", "1.2.392.2", "1.2.392.3"}},
        {"Patient_ID='P002'", {"1.2.392.2"}},
        {"(Patient_Name Like '%佐藤%' OR Patient_Kana Like '%佐藤%' OR Patient_Alphabet Like '%sato%')",
         {"1.2.392.1", "1.2.392.3"}},
        {"Study_Date>='20240301' AND Study_Date<='20240331'", {"1.2.392.1", "1.2.392.2"}},
        {"Study_Date IN ('20240305','20240401')", {"1.2.392.1", "1.2.392.3"}},
        {"(Patient_Comment='' OR Patient_Comment IS NULL)", {"1.2.392.2"}},
        {"Patient_Comment='a'+CHAR(95)+'b '+CHAR(91)+'c'+CHAR(93)+' 100%'", {"1.2.392.3"}},
        {"Patient_Comment Like '%C:\\temp%'", {"1.2.392.1"}},
        {"Readed_Status IN (1,2)", {"1.2.392.1", "1.2.392.2"}},
        {"(SELECT COUNT(DISTINCT Series_Instance_UID) FROM LocalImage WHERE LocalImage.Study_Instance_UID = "
         "LocalStudy.Study_Instance_UID)>=3",
         {"1.2.392.1"}},
        {"Patient_ID='nobody'", {}},
    };
    // The shell runs the same translated statement, so a wrong translation could give the same
    // wrong rows on both sides. The UIDs written out in the table catch that.
    for (const auto& c : cases) {
        EXPECT_EQ(searchAndCompare(c.where), c.uids) << c.where;
    }
}

// A comment longer than the room its column is fetched through is read again whole, in the
// middle of a row whose other texts come straight from the fetch buffers.
TEST_P(LocalSearchTest, ACommentLongerThanItsFetchRoomArrivesWhole) {
    std::string comment;
    // Gives 1200 kana and 790 digits, which is 1990 characters or 4390 bytes in UTF-8. The running
    // number makes each piece different, so a lost, repeated or swapped piece shows in the
    // comparison.
    for (int i = 0; i < 300; ++i) {
        comment += "コメント" + std::to_string(i);
    }
    database.shellQuery(
        "INSERT INTO LocalStudy (Study_Instance_UID, Patient_ID, Patient_Comment, Study_Date) "
        "VALUES ('1.2.392.9', 'PLONG', '" +
        comment + "', '20240309')");
    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudy(&list, "Patient_ID='PLONG'", false)) << logText();
    ASSERT_EQ(list.size(), 1u);
    // The comment must match to the last byte, and the UID and date must be unharmed by the second
    // read of their neighbour.
    EXPECT_EQ(list[0]->getValue(StudyColumn::PatientComment), comment);
    EXPECT_EQ(list[0]->getValue(StudyColumn::StudyIuid), "1.2.392.9");
    EXPECT_EQ(list[0]->getValue(StudyColumn::StudyDateReceived), "20240309");
}

// Height and weight stay the texts registration writes; their conditions compare the numbers those
// texts hold, and a text that holds none counts as no value instead of failing the search.
TEST_P(LocalSearchTest, HeightAndWeightCompareAsNumbers) {
    // The second entry is a complete SQL literal with its own quotes, which lets NULL stand beside
    // the texts. The same literal is stored as height and as weight.
    const char* const sizes[][2] = {{"h170", "'170'"}, {"h99", "'99.5'"},   {"hempty", "''"},
                                    {"habc", "'abc'"}, {"hnull", "NULL"},   {"hblank", "' 180 '"},
                                    {"h12a", "'12a'"}, {"hhuge", "'1e999'"}};
    for (const auto& [uid, size] : sizes) {
        database.shellQuery(
            std::string("INSERT INTO LocalStudy (Study_Instance_UID, Patient_Size, Patient_Weight) "
                        "VALUES ('") +
            uid + "', " + size + ", " + size + ")");
    }
    // With the seeded studies there are eleven rows. An empty value with kEqual picks the six that
    // hold no number ('', NULL, 'abc', '12a' and two seeded ones), and kNotEqual picks the other
    // five. Rows without a number are also missing from kNotIncludedIn, so they match neither the
    // list nor its opposite.
    const struct {
        const char* key;
        int op;
        const char* value;
        Uids uids;
    } cases[] = {
        {"HEIGHT", StudyCondition::kOver, "100", {"1.2.392.1", "h170", "hblank", "hhuge"}},
        {"HEIGHT", StudyCondition::kOver, "170.5", {"hblank", "hhuge"}},
        {"HEIGHT", StudyCondition::kSameOrUnder, "170", {"1.2.392.1", "h170", "h99"}},
        {"HEIGHT", StudyCondition::kEqual, "170.0", {"h170"}},
        {"HEIGHT", StudyCondition::kIncludedIn, "99.5,180", {"h99", "hblank"}},
        {"HEIGHT", StudyCondition::kNotIncludedIn, "99.5,180", {"1.2.392.1", "h170", "hhuge"}},
        {"HEIGHT", StudyCondition::kEqual, "", {"1.2.392.2", "1.2.392.3", "h12a", "habc", "hempty", "hnull"}},
        {"HEIGHT", StudyCondition::kNotEqual, "", {"1.2.392.1", "h170", "h99", "hblank", "hhuge"}},
        {"WEIGHT", StudyCondition::kUnder, "60", {"1.2.392.1"}},
        {"WEIGHT", StudyCondition::kOver, "1e999", {"hhuge"}}, // beyond every finite number
    };
    for (const auto& c : cases) {
        StudyCondition condition;
        // The text carries "=" as its operator, and setOperator then puts the case's own operator
        // in its place.
        ASSERT_TRUE(condition.parseIniText(std::string(c.key) + ",=," + c.value));
        condition.setOperator(c.op);
        const std::string where = condition.makeSQL(true);
        auto uids = searchAndCompare(where);
        // The cases are about which rows match and not their order. Sorting compares bytes, so the
        // expected lists must be written that way, with "h170" before "h99".
        std::sort(uids.begin(), uids.end());
        EXPECT_EQ(uids, c.uids) << where;
    }
}

TEST_P(LocalSearchTest, StudyRowsCarryCountsJudgementsAndEntryDate) {
    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudy(&list, "", false));
    ASSERT_EQ(list.size(), 3u);
    const StudyInfo& first = *list[0];
    // Four series hold five stored images. One of these has three frames, so the image count is 4
    // + 3 = 7.
    EXPECT_EQ(first.getValue(StudyColumn::SeriesCount), "4");
    EXPECT_EQ(first.getValue(StudyColumn::ImageCountStored), "5");
    EXPECT_EQ(first.getValue(StudyColumn::ImageCount), "7"); // frames, the three-frame image counted whole
    EXPECT_EQ(first.getValue(StudyColumn::AttachCount), "2");
    EXPECT_EQ(first.getValue(StudyColumn::VeltoVisit), "3");
    EXPECT_EQ(first.getValue(StudyColumn::PatientComment), "O'Brien said C:\\temp is fine");
    std::chrono::sys_seconds entered;
    ASSERT_TRUE(first.getEntryDateTime(entered));
    using namespace std::chrono;
    // The stored date and time are taken as they stand, with no shift between time zones.
    EXPECT_EQ(entered, sys_days{year{2024} / 3 / 5} + hours{10} + minutes{20} + seconds{30});

    const StudyInfo& second = *list[1]; // no judgement row, no images of a second series
    EXPECT_EQ(second.getValue(StudyColumn::SeriesCount), "1");
    EXPECT_EQ(second.getValue(StudyColumn::AttachCount), "0");
    // Without a judgement row these columns read as empty texts, whereas the counts above read as
    // "0".
    for (StudyColumn c : {StudyColumn::VeltoMarker, StudyColumn::VeltoVisit, StudyColumn::VeltoDate}) {
        EXPECT_EQ(second.getValue(c), "");
    }
    EXPECT_EQ(list[2]->getValue(StudyColumn::SeriesCount), "0");
}

TEST_P(LocalSearchTest, FiltersFirstOnlyAndUids) {
    // Filters are state of the LocalDB: they hold for each later search until they are set again.
    // This one leaves out 1.2.392.2.
    db->setRequestingServices({"", "INTERNAL"});
    EXPECT_EQ(searchAndCompare(""), (Uids{"1.2.392.1", "1.2.392.3"}));
    // Joins the service filter that is still set. The quote in "O'X" has to reach the statement
    // escaped, or the search would fail.
    db->setAETitles({"CRAE", "MRAE", "O'X"});
    EXPECT_EQ(searchAndCompare("Patient_ID<>'P001'"), (Uids{"1.2.392.3"}));
    db->setRequestingServices({});
    db->setAETitles({""});
    EXPECT_EQ(searchAndCompare("", true), (Uids{"1.2.392.1"}));
    EXPECT_EQ(searchAndCompare("Study_Instance_UID<>'1.2.392.1'", true), (Uids{"1.2.392.2"}));

    StudyInfoList list(true);
    // An empty list of UIDs is refused and does not turn into a search without a condition.
    EXPECT_FALSE(db->searchStudiesByUIDs(&list, {}));
    ASSERT_TRUE(db->searchStudiesByUIDs(&list, {"1.2.392.3"}));
    // Adds to the list and doesn't replace it, so 1 + 2 = 3 records follow. The new ones come in
    // the search's order, not in that of the request, and the UID that matches nothing is no
    // error.
    ASSERT_TRUE(db->searchStudiesByUIDs(&list, {"1.2.392.2", "x'y", "1.2.392.1"}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->getValue(StudyColumn::StudyIuid), "1.2.392.3");
    EXPECT_EQ(list[1]->getValue(StudyColumn::StudyIuid), "1.2.392.1");
    EXPECT_EQ(list[2]->getValue(StudyColumn::StudyIuid), "1.2.392.2");
}

TEST_P(LocalSearchTest, HostileValuesAreFoundAsTypedAndChangeNothing) {
    const std::string hostile[] = {"'; DROP TABLE LocalStudy; --", "back\\slash\\'", "a_b", "[x]^|", "50%"};
    for (const auto& value : hostile) {
        // The literal for the shell is built by hand, by doubling quotes, and not with
        // escapeSQLString, so that a mistake there can't cancel itself out. The closing quote is
        // in the statement below.
        std::string literal = "'";
        for (char c : value) {
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        }
        database.shellQuery("UPDATE LocalStudy SET Patient_Comment=" + literal +
                            "' WHERE Study_Instance_UID='1.2.392.2'");
        StudyInfoList list(true);
        // Here the value takes the client's way, through escapeSQLString and the translation, and
        // must find the one row that holds exactly this text.
        ASSERT_TRUE(
            db->searchStudy(&list, "Patient_Comment='" + escapeSQLString(value, -1, false) + "'", false))
            << value << logText();
        ASSERT_EQ(list.size(), 1u) << value;
        EXPECT_EQ(list[0]->getValue(StudyColumn::PatientComment), value);
        StudyInfoList none(true);
        // The same text passed unescaped as a UID has to be treated as a plain value: the search
        // succeeds and finds nothing.
        EXPECT_TRUE(db->searchStudyByUID(&none, value));
        EXPECT_TRUE(none.empty()) << value;
    }
    // All three seeded studies are still there after every value has run.
    EXPECT_EQ(database.shellQuery("SELECT count(*) FROM LocalStudy"), "3\n");
}

TEST_P(LocalSearchTest, RefreshStudyNeedsExactlyOneRow) {
    StudyInfo study(kSourceLocalDatabase);
    study.setValue(StudyColumn::StudyIuid, "1.2.392.2");
    ASSERT_TRUE(db->refreshStudy(&study));
    EXPECT_EQ(study.getValue(StudyColumn::PatientId), "P002");

    // No row has this UID: the refresh reports failure and leaves the values the study already
    // had.
    StudyInfo missing(kSourceLocalDatabase);
    missing.setValue(StudyColumn::StudyIuid, "9.9");
    missing.setValue(StudyColumn::PatientId, "kept");
    EXPECT_FALSE(db->refreshStudy(&missing));
    EXPECT_EQ(missing.getValue(StudyColumn::PatientId), "kept");
}

TEST_P(LocalSearchTest, SeriesAndImagesComeInNumericOrderWithTheirFiles) {
    // Both ways of casting the number in the statement must give the same order. Sorted as text,
    // "10" would come before "2".
    for (int kind : {1, 0}) {
        db->setIntCastKind(kind);
        StudyInfoList list(true);
        ASSERT_TRUE(db->searchStudyByUID(&list, "1.2.392.1"));
        ASSERT_EQ(list.size(), 1u);
        StudyInfo& study = *list[0];
        ASSERT_TRUE(db->searchSeriesImage(&study, true, "", "")) << logText();
        std::vector<std::string> numbers;
        for (unsigned i = 0; i < study.getChildCount(); ++i) {
            numbers.push_back(series(study, i)->getValue(SeriesColumn::SeriesNumber).str());
        }
        // The empty number reads as 0, as SQL Server's CONVERT gives it.
        EXPECT_EQ(numbers, (std::vector<std::string>{"", "1", "2", "10"})) << "intCastKind " << kind;
        auto* one = series(study, 1);
        ASSERT_EQ(one->getImageCount(), 3); // the three-frame image and its frames 1 and 2
        // The path is the store root, a year.month folder, a day folder, the study UID and the
        // image's UID with ".dcm".
        EXPECT_EQ(one->getImage(0)->getDicomPath(), store.path() + "2024.03/05/1.2.392.1/1.2.392.1.1.1.dcm");
        // Frame numbers follow the position here: record 0 stands for the image itself, and
        // records 1 and 2 for its further frames.
        EXPECT_EQ(one->getImage(2)->getFrameNumber(), 2);
        EXPECT_EQ(one->getImage(0)->getNipplePosition(), 2);
        auto* two = series(study, 2);
        ASSERT_EQ(two->getImageCount(), 2);
        EXPECT_EQ(two->getImage(0)->getAttribute(ImageAttribute::SopInstanceUid), "1.2.392.1.2.1");
        EXPECT_EQ(two->getImage(0)->getWindowSource(), ImageInfo::kWindowFromHeader); // width 0: untouched
        EXPECT_EQ(two->getImage(1)->getWindowWidth(), 350);
        EXPECT_EQ(two->getImage(1)->getWindowCenter(), 50);
        auto* ten = series(study, 3);
        // 0.5 and 12 have exact binary forms, so comparing the doubles for equality is sound.
        EXPECT_EQ(ten->getImage(0)->getTileOffsetAcross(), 0.5);
        EXPECT_EQ(ten->getImage(0)->getTileOffsetAlong(), 12);
    }
}

TEST_P(LocalSearchTest, SeriesSearchNarrowsAndPathsFollowTheCreateDate) {
    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudiesByUIDs(&list, {"1.2.392.1", "1.2.392.2"}));
    ASSERT_TRUE(db->searchSeriesImage(list[0], false, "1.2.392.1.1", ""));
    ASSERT_EQ(list[0]->getChildCount(), 1u);
    // This is the three-frame image again, which gives a single record when the second argument is
    // false.
    EXPECT_EQ(series(*list[0], 0)->getImageCount(), 1); // frames not expanded
    // Narrows by SOP class, here MR Image Storage, instead of by series.
    ASSERT_TRUE(db->searchSeriesImage(list[1], true, "", "1.2.840.10008.5.1.4.1.1.4"));
    ASSERT_EQ(list[1]->getChildCount(), 1u);

    // A create date of 7 characters puts the study directly under the root.
    StudyInfo odd(kSourceLocalDatabase);
    odd.setValue(StudyColumn::StudyIuid, "1.2.392.1");
    // The path follows the date in the StudyInfo passed in, not the one in the database, where the
    // same study has a full date.
    odd.setValue(StudyColumn::CreateDate, "2024030");
    ASSERT_TRUE(db->searchSeriesImage(&odd, false, "1.2.392.1.10", ""));
    EXPECT_EQ(series(odd, 0)->getImage(0)->getDicomPath(), store.path() + "1.2.392.1/1.2.392.1.10.1.dcm");
}

// Number_Of_Frame is only a number in the table: a row that claims more frames than a stored
// file holds, or frames for many images, must not make a record per claimed frame.
TEST_P(LocalSearchTest, FrameCountsOfRowsAreBoundedByWhatAFileAndASearchHold) {
    // Only image rows are inserted: the search below works from the UID set in the StudyInfo and
    // needs no row in LocalStudy.
    database.shellQuery("INSERT INTO LocalImage (Study_Instance_UID, Series_Instance_UID, SOP_Instance_UID, "
                        "Series_Number, Image_Number, Number_Of_Frame) VALUES "
                        "('1.2.392.9', '1.2.392.9.1', '1.2.392.9.1.1', '1', '1', -3), "
                        "('1.2.392.9', '1.2.392.9.2', '1.2.392.9.2.1', '2', '1', 60000), "
                        "('1.2.392.9', '1.2.392.9.3', '1.2.392.9.3.1', '3', '1', 60000), "
                        "('1.2.392.8', '1.2.392.8.1', '1.2.392.8.1.1', '1', '1', " +
                        std::to_string(SeriesImageListReader::kMaxFrames + 1) + ")");
    StudyInfo study(kSourceLocalDatabase);
    study.setValue(StudyColumn::StudyIuid, "1.2.392.9");
    ASSERT_TRUE(db->searchSeriesImage(&study, true, "", "")) << logText();
    ASSERT_EQ(study.getChildCount(), 3u);
    EXPECT_EQ(series(study, 0)->getImageCount(), 1);
    EXPECT_EQ(series(study, 0)->getImage(0)->getFrameCount(), 0); // no count below none
    // A count within the limit is expanded in full: the image's own record and 59999 further
    // frames. With the one record of the first series, 60001 of the search's records are now used,
    // which is what the next check subtracts.
    EXPECT_EQ(series(study, 1)->getImageCount(), 60000);
    // The third image is listed, its frame records stop where the search's bound is reached.
    EXPECT_EQ(series(study, 2)->getImageCount(),
              static_cast<int>(SeriesImageListReader::kMaxRecords) - 60000 - 1);

    StudyInfo large(kSourceLocalDatabase);
    large.setValue(StudyColumn::StudyIuid, "1.2.392.8");
    ASSERT_TRUE(db->searchSeriesImage(&large, false, "", ""));
    ASSERT_EQ(large.getChildCount(), 1u);
    // The row claims one frame more than the limit, and the count is cut to the limit. Frames
    // aren't expanded here, so this checks the count alone.
    EXPECT_EQ(series(large, 0)->getImage(0)->getFrameCount(), SeriesImageListReader::kMaxFrames);
}

TEST_P(LocalSearchTest, MergedStudiesGetCopiesOfTheirSeriesInOrder) {
    StudyInfo entry(kSourceLocalDatabase);
    StudyInfoList found(false);
    ASSERT_TRUE(db->searchStudiesByUIDs(&found, {"1.2.392.2", "1.2.392.1"}));
    entry.addMergedStudy(found[1]); // 1.2.392.2 first
    entry.addMergedStudy(found[0]);
    ASSERT_TRUE(db->searchSeriesImage(&entry, false, "", ""));
    ASSERT_EQ(entry.getChildCount(), 5u);
    auto* first = series(entry, 0);
    EXPECT_EQ(first->getValue(SeriesColumn::SeriesIuid), "1.2.392.2.1");
    // A series listed under the entry still names the merged study it came from as its parent, not
    // the entry.
    EXPECT_EQ(first->getParent(), found[1]);
    EXPECT_EQ(first->getImageCount(), 1);
    EXPECT_EQ(series(entry, 1)->getParent(), found[0]);

    StudyInfo empty(kSourceLocalDatabase);
    StudyInfo none(kSourceLocalDatabase);
    // A merged study without a UID has nothing to search for, which counts as success and not as
    // failure.
    empty.addMergedStudy(new StudyInfo(kSourceLocalDatabase));
    EXPECT_TRUE(db->searchSeriesImage(&empty, false, "", ""));
}

TEST_P(LocalSearchTest, AFailingStatementKeepsWhatWasRead) {
    // The search sorts by this column as a number, so a text that is no number reaches the cast
    // inside the statement.
    database.shellQuery("UPDATE LocalImage SET Series_Number='x' WHERE SOP_Instance_UID='1.2.392.1.10.1'");
    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudyByUID(&list, "1.2.392.1"));
    const bool ok = db->searchSeriesImage(list[0], false, "", "");
    if (GetParam() == Backend::SQLite) {
        EXPECT_TRUE(ok); // SQLite reads numbers leniently: 'x' orders as 0
    } else {
        EXPECT_FALSE(ok);
        // The failure must be reported through the return value and also leave its line in the
        // log.
        EXPECT_NE(logText().find("SQL ERROR. : "), std::string::npos);
    }
    // With the database gone, the search has to return false and not let an exception out.
    database.takeDown();
    StudyInfoList after(true);
    EXPECT_FALSE(db->searchStudy(&after, "", false));
}

// Runs each test above on both backends, with the backend's name as part of the test name.
INSTANTIATE_TEST_SUITE_P(Backends, LocalSearchTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);
