// The study and image rows of registration on real databases: written through LocalDB, read
// back with sqlite3 and psql and through the local search.

#include "TestDatabase.h"

#include "core/files/LogWriter.h"
#include "core/text/TextUtil.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "records/columns/SeriesColumn.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

#include <gtest/gtest.h>

#include <regex>

#include <cstdlib>

using kytest::Backend;

namespace {

// Writes studies, images and judgements through LocalDB and reads them back by two routes: the
// database's own shell, which shows the stored form, and LocalDB's search, which shows what the
// program gets. The constructor applies the schema, opens a DBManager and hands it over to
// LocalDB, while the log stays with the fixture and serves both. Tests build their records with
// study() and image(), store them and compare. Failures are judged by the returned bool together
// with the log text.
class LocalDBRowsTest : public testing::TestWithParam<Backend> {
protected:
    LocalDBRowsTest() : database(GetParam()) {
        // The tables have to be there before a test inserts its first row.
        database.applySchema();
        log = std::make_unique<LogWriter>(LOG_DEBUG, logFolder.path().c_str(), "localdb", 30);
        // No connection object is passed in here, unlike in tests with a fake; the manager works
        // from the connect string of the test database.
        auto manager = std::make_unique<DBManager>(nullptr, log.get(), "DB", database.connectString());
        manager->open();
        db = std::make_unique<LocalDB>(std::move(manager), log.get());
        db->setStoreRoot(store.path());
    }

    /// The log with its continuation lines joined back by "\n" (the file has CR LF and an indent).
    std::string logText() const {
        return std::regex_replace(kytest::readFile(log->currentFile()), std::regex("\r\n +"), "\n");
    }

    /// The fields of the single row the query gives.
    std::vector<std::string> row(const std::string& sql) const {
        // Relies on the shell printing fields with "|" between them. A value that contains "|"
        // would be split, so such a value has to be queried alone with shellQuery().
        std::string out = database.shellQuery(sql);
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        std::vector<std::string> fields;
        // Empty columns must come back as empty fields, or later values would move up and no
        // longer match their columns.
        util::split(fields, out, "|");
        return fields;
    }

    // Sets nothing but the UID, so each test shows the values it depends on.
    static std::unique_ptr<StudyInfo> study(const std::string& uid) {
        auto s = std::make_unique<StudyInfo>(4);
        s->setValue(StudyColumn::StudyIuid, uid);
        return s;
    }

    // Images made here share one series UID and number and differ in their SOP instance UID.
    static std::unique_ptr<ImageInfo> image(StudyInfo* owner, const std::string& sopUid) {
        auto i = std::make_unique<ImageInfo>(owner, false, 0);
        i->setAttribute(ImageAttribute::SopInstanceUid, sopUid);
        i->setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.9");
        i->setAttribute(ImageAttribute::SeriesNumber, "3");
        return i;
    }

    // The order matters at the end of a test: members are destroyed from last to first, so LocalDB
    // goes before the log it writes to, and both go before the folders and the database.
    kytest::TestDatabase database;
    kytest::TempDir logFolder;
    kytest::TempDir store;
    std::unique_ptr<LogWriter> log;
    std::unique_ptr<LocalDB> db;
};

// Zero or a negative count gives an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST_P(LocalDBRowsTest, StudyRowHoldsEveryColumnInItsStoredForm) {
    auto s = study("1.2.3");
    s->setValue(StudyColumn::PatientId, "P1");
    s->setValue(StudyColumn::Name, "O'Brien^Pat");
    s->setValue(StudyColumn::Alphabet, "OBRIEN");
    s->setValue(StudyColumn::Kana, "オブライエン");
    s->setValue(StudyColumn::Sex, "M");
    // Dates are stored as eight digits whatever their separators: this one becomes 19700102, and
    // the study date below, written with Japanese year, month and day signs, becomes 20240115.
    s->setValue(StudyColumn::BirthDateReceived, "1970-01-02");
    s->setValue(StudyColumn::AgeReceived, "054Y");
    s->setValue(StudyColumn::HeightReceived, "1.75");
    s->setValue(StudyColumn::WeightReceived, "70");
    // 9,001 bytes whose 8,000th byte starts a two-byte character: the cut stops before it.
    s->setValue(StudyColumn::PatientComment, "a" + repeat("\xC3\xA9", 4500));
    s->setValue(StudyColumn::StudyId, "S1");
    s->setValue(StudyColumn::StudyDateReceived, "2024年01月15日");
    s->setValue(StudyColumn::StudyTimeReceived, "101500");
    // Holds characters that an escaped literal spells as CHAR(n), along with a percent sign; all
    // of them must be stored as typed.
    s->setValue(StudyColumn::StudyDescription, "head_neck [CT] ^ 50%");
    s->setValue(StudyColumn::RequestingService, "ER");
    s->setValue(StudyColumn::RequestingPhysician, "Req");
    s->setValue(StudyColumn::ReferringPhysician, "Ref");
    // The second reader is left out on purpose. The stored list joins the names with one backslash
    // and leaves no gap for the empty place.
    s->setValue(StudyColumn::ReadingPhysician1, "Reader^One");
    s->setValue(StudyColumn::ReadingPhysician3, "Reader^Three");
    s->setValue(StudyColumn::InstitutionNameReceived, "Inst");
    s->setValue(StudyColumn::Department, "Rad");
    s->setValue(StudyColumn::DeviceName, "Dev");
    s->setValue(StudyColumn::AccessionNo, "A123");
    s->setValue(StudyColumn::OtherId, "O1");
    s->setValue(StudyColumn::ModalityReceived, "CT");
    s->setValue(StudyColumn::Bui, "HEAD");
    s->setValue(StudyColumn::Manufacture, "Maker");
    s->setValue(StudyColumn::SoftwareVersion, "1.0");
    s->setValue(StudyColumn::StationName, "ST1");
    // 20 characters, of which the row keeps the first 16: "AE_WITH_A_LONG_T".
    s->setValue(StudyColumn::AeTitleReceived, "AE_WITH_A_LONG_TITLE");
    s->setValue(StudyColumn::Reserve1, "r1");
    // With only the first and the last reserve set, a mix-up among the five columns would show.
    s->setValue(StudyColumn::Reserve5, "r5");
    s->setValue(StudyColumn::CreateDate, "20240115");
    ASSERT_TRUE(db->insertStudy(s.get())) << logText();

    // The columns stand in the same order as the expected values, so a change to one list needs
    // the same change in the other.
    const auto fields =
        row("SELECT Study_Instance_UID,Patient_ID,Patient_Name,Patient_Alphabet,Patient_Kana,Patient_Sex,"
            "Patient_Birth_Date,Patient_Age,Patient_Size,Patient_Weight,length(Patient_Comment),Study_ID,"
            "Study_Date,Study_Time,Study_Description,Requesting_Service,Requesting_Physician,"
            "Referring_Physician,Reading_Physician,Institution_Name,Department,Device_Name,Accession_Number,"
            "Other_Name,Modality,Body_Part_Examined,Manufacture,Software_Version,Station_Name,AE_Title,"
            "Reserve1,Reserve2,Reserve3,Reserve4,Reserve5,Create_Date FROM LocalStudy");
    const std::vector<std::string> expected = {
        "1.2.3", "P1", "O'Brien^Pat", "OBRIEN", "オブライエン", "M", "19700102", "054Y", "1.75", "70",
        // 1 + 3,999 characters: length() counts characters on both databases.
        "4000", "S1", "20240115", "101500", "head_neck [CT] ^ 50%", "ER", "Req", "Ref",
        "Reader^One\\Reader^Three", "Inst", "Rad", "Dev", "A123", "O1", "CT", "HEAD", "Maker", "1.0", "ST1",
        "AE_WITH_A_LONG_T", "r1", "", "", "", "r5", "20240115"};
    EXPECT_EQ(fields, expected);
    // 1 + 2 x 3,999 = 7,999 bytes: one more two-byte character would end at byte 8,001.
    EXPECT_EQ(row("SELECT Patient_Comment FROM LocalStudy").front(), "a" + repeat("\xC3\xA9", 3999));

    // The last of the characters that a literal would spell as CHAR(n), alone in its query.
    auto other = study("1.2.4");
    // row() would take this value for two fields, hence the plain shellQuery() below.
    other->setValue(StudyColumn::StudyDescription, "a|b");
    ASSERT_TRUE(db->insertStudy(other.get()));
    EXPECT_EQ(
        database.shellQuery("SELECT Study_Description FROM LocalStudy WHERE Study_Instance_UID='1.2.4'"),
        "a|b\n");
}

TEST_P(LocalDBRowsTest, SecondStudyRowKeepsTheFirstAndCountsAsDone) {
    auto first = study("1.2.3");
    first->setValue(StudyColumn::PatientId, "FIRST");
    ASSERT_TRUE(db->insertStudy(first.get()));
    auto second = study("1.2.3");
    second->setValue(StudyColumn::PatientId, "SECOND");
    // A study that is already there counts as stored: the call answers true, leaves the old row
    // alone and logs no SQL error.
    EXPECT_TRUE(db->insertStudy(second.get())) << logText();
    EXPECT_EQ(database.shellQuery("SELECT Patient_ID FROM LocalStudy"), "FIRST\n");
    EXPECT_EQ(logText().find("SQL ERROR"), std::string::npos);
}

TEST_P(LocalDBRowsTest, ImageRowHoldsEveryColumnAndTheSearchReadsItBack) {
    auto s = study("1.2.3");
    ASSERT_TRUE(db->insertStudy(s.get()));
    auto i = image(s.get(), "1.2.3.4");
    using A = ImageAttribute;
    // The table is used twice, to fill the image and later to check what the search returns, so a
    // new attribute needs only one more line.
    const std::vector<std::pair<A, std::string>> texts = {
        {A::SopClassUid, "1.2.840.10008.5.1.4.1.1.2"},
        {A::Modality, "CT"},
        {A::BodyPartExamined, "CHEST"},
        {A::StudyDescription, "Thorax_plain"},
        {A::SeriesDescription, "Axial"},
        {A::ProtocolName, "Proto"},
        {A::InstanceNumber, "7"},
        {A::AcquisitionNumber, "2"},
        {A::ScanOptions, "HELICAL"},
        {A::SliceThickness, "5"},
        {A::PatientOrientation, "L\\P"},
        {A::ImagePosition, "-100\\-100\\20"},
        {A::ImageOrientation, "1\\0\\0\\0\\1\\0"},
        {A::RepetitionTime, "500"},
        {A::EchoTime, "20"},
        {A::ScanningSequence, "SE"},
        {A::FlipAngle, "90"},
        {A::SliceLocation, "20"},
        {A::ImageTime, "101501"},
        {A::ViewPosition, "AP"},
        {A::ViewModifier, "mod"},
        {A::Laterality, "R"},
        {A::AcquisitionTime, "101400"},
        {A::ImageComments, "it's fine"},
        {A::DocumentDate, "20240115"},
        {A::DocumentTime, "101502"},
        {A::CompleteFlag, "COMPLETE"},
        {A::CompleteDescription, "done"},
        {A::ConceptCode, "C1"},
        {A::ConceptName, "Concept"},
    };
    for (const auto& [attribute, text] : texts) {
        i->setAttribute(attribute, text);
    }
    // These values have setters of their own and are not in the table, so they are checked one by
    // one further down.
    i->setNipplePosition(2);
    i->setTileOffsets(0.5, 12);
    i->setFrameCount(3);
    i->setWindow(400, 40.5, false);
    ASSERT_TRUE(db->insertImage(i.get(), false)) << logText();

    // The window set on the image, quoted numbers in "%g"; no spacing without a data set.
    EXPECT_EQ(row("SELECT Window_Width,Window_Level,Pixel_Spacing_Row,Pixel_Spacing_Col,Nipple_Position,"
                  "Number_Of_Frame FROM LocalImage"),
              (std::vector<std::string>{"400", "40.5", "0", "0", "2", "3"}));
    // Offsets are numbers: compared as numbers, whatever the shell prints.
    const auto offsets = row("SELECT Offset_Pos_Row,Offset_Pos_Col FROM LocalImage");
    // Stops the test here if a field is missing, since the next lines index the vector.
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_DOUBLE_EQ(std::atof(offsets[0].c_str()), 0.5);
    EXPECT_DOUBLE_EQ(std::atof(offsets[1].c_str()), 12);

    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudyByUID(&list, "1.2.3"));
    ASSERT_EQ(list.size(), 1u);
    // Reading back takes two steps: the search by UID finds the study, and this call hangs its
    // series and images below it.
    ASSERT_TRUE(db->searchSeriesImage(list[0], false, "", "")) << logText();
    ASSERT_EQ(list[0]->getChildCount(), 1u);
    // The cast is unchecked and relies on the children of a study being series.
    const auto* series = static_cast<SeriesInfo*>(list[0]->getChild(0));
    ASSERT_EQ(series->getImageList().size(), 1u);
    const ImageInfo* back = series->getImageList()[0];
    EXPECT_EQ(back->getAttribute(A::SopInstanceUid), "1.2.3.4");
    EXPECT_EQ(back->getAttribute(A::SeriesInstanceUid), "1.2.9");
    for (const auto& [attribute, text] : texts) {
        if (attribute != A::AcquisitionNumber && attribute != A::AcquisitionTime) { // not read back
            EXPECT_EQ(back->getAttribute(attribute), text) << attributeIndex(attribute);
        }
    }
    EXPECT_EQ(back->getNipplePosition(), 2);
    EXPECT_DOUBLE_EQ(back->getTileOffsetAcross(), 0.5);
    EXPECT_DOUBLE_EQ(back->getTileOffsetAlong(), 12);
    EXPECT_EQ(back->getFrameCount(), 3);
    // Both start at 0, so the values compared below must have been written by getWindow().
    double width = 0;
    double center = 0;
    back->getWindow(width, center);
    // Exact comparison is fine, as 400 and 40.5 have exact binary forms.
    EXPECT_EQ(width, 400);
    EXPECT_EQ(center, 40.5);
    // The two attributes that the loop left out are checked in the table itself.
    EXPECT_EQ(database.shellQuery("SELECT Acquisition_Number,Acquisition_Time FROM LocalImage"),
              "2|101400\n");
}

TEST_P(LocalDBRowsTest, DuplicateImageFailsOnlyWhenAsked) {
    auto s = study("1.2.3");
    auto i = image(s.get(), "1.2.3.4");
    // The study was never stored, so an image row does not depend on a study row.
    ASSERT_TRUE(db->insertImage(i.get(), false));
    // The flag decides how a duplicate is answered: true with false passed, false with true
    // passed. Either way the table keeps one row and the log has no SQL error.
    EXPECT_TRUE(db->insertImage(i.get(), false));
    EXPECT_FALSE(db->insertImage(i.get(), true));
    EXPECT_EQ(database.shellQuery("SELECT count(*) FROM LocalImage"), "1\n");
    EXPECT_EQ(logText().find("SQL ERROR"), std::string::npos);
}

TEST_P(LocalDBRowsTest, OtherFailuresAnswerFalseAndLogTheStatement) {
    auto s = study("1.2.3");
    auto i = image(s.get(), "1.2.3.4");
    // With the database gone, the inserts fail for a reason other than a duplicate, and that must
    // be answered with false and logged with the statement.
    database.takeDown();
    EXPECT_FALSE(db->insertStudy(s.get()));
    EXPECT_FALSE(db->insertImage(i.get(), false));
    const std::string text = logText();
    EXPECT_NE(text.find("SQL ERROR. : "), std::string::npos);
    EXPECT_NE(text.find("INSERT INTO LocalImage("), std::string::npos);
}

TEST_P(LocalDBRowsTest, JudgementIsStoredAndShownByTheSearch) {
    auto s = study("1.2.3");
    // The row starts with January 15; the judgement below brings February 20, so the later check
    // of Study_Date shows that the study row was updated too.
    s->setValue(StudyColumn::StudyDateReceived, "2024/01/15");
    ASSERT_TRUE(db->insertStudy(s.get()));
    s->setValue(StudyColumn::StudyDateReceived, "2024/02/20");
    s->setValue(StudyColumn::StudyTimeReceived, "093000");
    s->setValue(StudyColumn::VeltoMarker, "M_1");
    // Only the leading digits count, so 12 is stored.
    s->setValue(StudyColumn::VeltoVisit, "12abc");
    s->setValue(StudyColumn::VeltoCycle, "C2");
    s->setValue(StudyColumn::VeltoRecist, "PR");
    s->setValue(StudyColumn::VeltoWho, "SD");
    // A quote, an underscore and brackets have to survive the procedure call and the search
    // unchanged.
    s->setValue(StudyColumn::VeltoComment, "it's a_b [x]");
    s->setValue(StudyColumn::VeltoDate, "20240221");
    ASSERT_TRUE(db->updateStudyJudge(s.get())) << logText();

    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudyByUID(&list, "1.2.3"));
    ASSERT_EQ(list.size(), 1u);
    const StudyInfo& found = *list[0];
    EXPECT_EQ(found.getValue(StudyColumn::VeltoMarker), "M_1");
    EXPECT_EQ(found.getValue(StudyColumn::VeltoVisit), "12");
    EXPECT_EQ(found.getValue(StudyColumn::VeltoComment), "it's a_b [x]");
    EXPECT_EQ(found.getValue(StudyColumn::VeltoDate), "20240221");
    EXPECT_EQ(database.shellQuery("SELECT Study_Date,Study_Time FROM LocalStudy"), "20240220|093000\n");

    // An empty visit is 0; a second judgement replaces the first.
    s->setValue(StudyColumn::VeltoVisit, "");
    // The table still has a single row afterwards, as the query prints one line.
    ASSERT_TRUE(db->updateStudyJudge(s.get()));
    EXPECT_EQ(database.shellQuery("SELECT Visit FROM VeltoJudge"), "0\n");

    // A procedure call that fails sends no UPDATE.
    database.shellQuery(GetParam() == Backend::SQLite ? "DROP VIEW Velto_Regist"
                                                      : "DROP PROCEDURE Velto_Regist");
    // A date that would show up in LocalStudy if the UPDATE were sent after the failed call; the
    // last check still finds 20240220.
    s->setValue(StudyColumn::StudyDateReceived, "20250101");
    // The earlier, successful calls have logged their own UPDATE lines, so the search below starts
    // where the log ended at this point.
    const std::string before = logText();
    EXPECT_FALSE(db->updateStudyJudge(s.get()));
    // The statement follows the error text on a continuation line, which logText() joins with a
    // plain line break.
    EXPECT_NE(logText().find("SQL ERROR.\nVelto_Regist ?,?,?,?,?,?,?,?"), std::string::npos);
    EXPECT_EQ(logText().find("UPDATE LocalStudy", before.size()), std::string::npos);
    EXPECT_EQ(database.shellQuery("SELECT Study_Date FROM LocalStudy"), "20240220\n");
}

TEST_P(LocalDBRowsTest, ProtocolNameGoesToEachImageOnceNotToFrames) {
    auto s = study("1.2.3");
    SeriesInfo series(s.get(), false);
    EXPECT_TRUE(db->updateProtocolName(&series)); // no images: nothing to do
    auto multiFrame = image(s.get(), "1.2.3.4");
    // One stored image with three frames: it has one row, but will take three places in the
    // series.
    multiFrame->setFrameCount(3);
    auto single = image(s.get(), "1.2.3.5");
    ASSERT_TRUE(db->insertImage(multiFrame.get(), false));
    ASSERT_TRUE(db->insertImage(single.get(), false));
    // release() gives the image to the series and leaves multiFrame null, so the frames below are
    // made from the first entry of the image list.
    series.addImage(multiFrame.release());
    series.addImage(series.getImageList()[0]->createFrame(1));
    series.addImage(series.getImageList()[0]->createFrame(2));
    series.addImage(single.release());
    series.setValue(SeriesColumn::ProtocolName, "Chest_routine");
    // Marks the end of the log so far, so that only what updateProtocolName() logs is counted.
    const size_t before = logText().size();
    ASSERT_TRUE(db->updateProtocolName(&series)) << logText();
    EXPECT_EQ(database.shellQuery("SELECT SOP_Instance_UID,Protocol_Name FROM LocalImage ORDER BY 1"),
              "1.2.3.4|Chest_routine\n1.2.3.5|Chest_routine\n");
    const std::string text = logText().substr(before);
    size_t updates = 0;
    // Counting in the log is needed because the rows would look the same if an image were updated
    // once for each frame.
    for (size_t at = text.find("UPDATE LocalImage"); at != std::string::npos;
         at = text.find("UPDATE LocalImage", at + 1)) {
        ++updates;
    }
    // Four entries in the series, two of them extra frames, come to two updates.
    EXPECT_EQ(updates, 2u);
}

// Runs every test above once on SQLite and once on PostgreSQL, with the backend shown in the test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, LocalDBRowsTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);

} // namespace
