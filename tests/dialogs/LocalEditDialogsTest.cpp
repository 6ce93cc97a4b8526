// The dialogs that edit studies of the local database, on SQLite and PostgreSQL with the
// shipped schema: the protocol name of a series (renamed in every image row, or given to a copy
// of the series) and the judgement cycle of a study.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/EditProtocolDlg.h"
#include "dialogs/EditVeltoDlg.h"
#include "dicom/UIDCreator.h"
#include "localdb/LocalInstallation.h"
#include "localdb/StorePaths.h"
#include "records/columns/SeriesColumn.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"

namespace local_edit_dialogs_test {

using dialogs::EditProtocolDlg;
using dialogs::EditVeltoDlg;
using kytest::Backend;
using enum StudyColumn;

/// A series of the study numbered as given; the study owns it.
SeriesInfo* addSeries(StudyInfo& study, const std::string& number) {
    // The study takes over the raw pointer. The caller must not delete the series and may use it
    // only while the study lives.
    auto* series = new SeriesInfo(&study, false);
    series->setValue(SeriesColumn::SeriesNumber, number);
    study.addChild(series);
    return series;
}

// The first part checks the proposed number and the second the list of names and the limits of the
// edits. No database is attached, since nothing here is saved.
TEST(EditProtocolDlg, OffersThePreparedNamesAndProposesTheNextSeriesNumber) {
    dialogtest::Stores stores;
    struct Case {
        const char* name;
        std::vector<std::string> numbers;
        const char* splitFrom; ///< the last series is a sub-series of this number; null none
        int proposed;
    };
    // The numbers 1, 2 and 10 give 11, where ordering them as text would put 2 last and give 3. A
    // is no number and counts for nothing, so the proposal starts at 1. The sub-series shown as
    // 1001 counts as series 7 and gives 8, not 1002.
    const Case cases[] = {
        {"numbers", {"1", "2", "10"}, nullptr, 11},
        {"a number that is no number", {"A"}, nullptr, 1},
        {"a sub-series counts by its series", {"1", "1001"}, "7", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudyInfo study(kSourceLocalDatabase);
        SeriesInfo* last = nullptr;
        for (const std::string& number : c.numbers)
            last = addSeries(study, number);
        // The number it came from must be set before renumber(), which turns the series into a
        // sub-series numbered 1001. The 1001 given by addSeries is overwritten on the way.
        if (c.splitFrom) {
            last->setValue(SeriesColumn::SeriesNumber, c.splitFrom);
            last->renumber("1001", 1);
        }
        last->setValue(SeriesColumn::ProtocolName, "Head");
        EditProtocolDlg dlg(stores.context, last);
        dlg.init();
        EXPECT_EQ(dlg.controls.text(EditProtocolDlg::kSeriesNumber), std::to_string(c.proposed));
        EXPECT_EQ(dlg.controls.text(EditProtocolDlg::kProtocol), "Head");
    }

    StudyInfo study(kSourceLocalDatabase);
    SeriesInfo* series = addSeries(study, "1");
    // The names are read from key 1 upwards until one is empty or absent. With key 1 empty the
    // list is empty although 2 and 4 are set. With 1 and 2 set, the gap at 3 ends the list and
    // Fourth is not offered.
    for (const auto& [one, two, offered] :
         {std::tuple{"", "Second", std::vector<std::string>{}},
          std::tuple{"First", "Second", std::vector<std::string>{"First", "Second"}}}) {
        stores.local.setValue("PROTOCOL", "1", one);
        stores.local.setValue("PROTOCOL", "2", two);
        stores.local.setValue("PROTOCOL", "4", "Fourth");
        EditProtocolDlg dlg(stores.context, series);
        dlg.init();
        EXPECT_EQ(dlg.controls.items(EditProtocolDlg::kProtocol), offered);
        EXPECT_FALSE(dlg.controls.isEnabled(EditProtocolDlg::kSeriesNumber));
        // The series number matters only for a copy, so the edit follows the check box: on with
        // the first click, off again with the second.
        dlg.click(EditProtocolDlg::kMakeCopy);
        EXPECT_TRUE(dlg.controls.isEnabled(EditProtocolDlg::kSeriesNumber));
        dlg.click(EditProtocolDlg::kMakeCopy);
        EXPECT_FALSE(dlg.controls.isEnabled(EditProtocolDlg::kSeriesNumber));
        // typeText() reports whether the edit took the text. A name of 128 characters is accepted
        // and one of 129 refused, and the number edit refuses letters.
        EXPECT_TRUE(dlg.controls.typeText(EditProtocolDlg::kProtocol, std::string(128, 'p')));
        EXPECT_FALSE(dlg.controls.typeText(EditProtocolDlg::kProtocol, std::string(129, 'p')));
        EXPECT_FALSE(dlg.controls.typeText(EditProtocolDlg::kSeriesNumber, "1a"));
    }
}

// Three saves fail for three different reasons, and each leaves its dialog open and adds one box.
// The boxes are compared at the end in the order of the saves.
TEST(EditProtocolDlg, ACopyNeedsAStudyWithItsDatabase) {
    dialogtest::Stores stores;
    dialogtest::ScriptedBoxes boxes;
    SeriesInfo orphan(nullptr, false);
    StudyInfo study(kSourceLocalDatabase);
    SeriesInfo* series = addSeries(study, "1");
    // The orphan has no study, so the copy fails at looking that up. The other series has a study
    // to which no database was given, so its copy gets one step further.
    for (SeriesInfo* each : {&orphan, series}) {
        EditProtocolDlg dlg(stores.context, each);
        dlg.init();
        dlg.click(EditProtocolDlg::kMakeCopy);
        dlg.command(1);
        EXPECT_FALSE(dlg.isEnded());
    }
    // A rename without a database cannot be stored either.
    EditProtocolDlg dlg(stores.context, series);
    dlg.init();
    dlg.command(1);
    EXPECT_FALSE(dlg.isEnded());
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, "Failed to save\nnot found");
    EXPECT_EQ(boxes.shown[1].text, "Failed to save\ndatabase connection is invalid");
    // A failed rename shows the bare message, while a copy that fails adds its reason on a second
    // line.
    EXPECT_EQ(boxes.shown[2].text, "Failed to save");
}

// A study of the local database with one series of three images in the store (the first also
// with a record of its second frame), on both databases.
class LocalEditDialogsTest : public testing::TestWithParam<Backend> {
protected:
    // The creation date is the same in the record and the row, and it names the store folder
    // 2024.03/05 used by addImages(). The row's study date differs from it, so the two cannot be
    // mistaken for each other.
    LocalEditDialogsTest() : at(GetParam()), study(kSourceLocalDatabase) {
        util::loadMessageTable("en");
        study.setLocalDB(at.db.get());
        study.setValue(StudyIuid, "1.2.3");
        study.setValue(CreateDate, "20240305");
        at.exec("INSERT INTO LocalStudy (Study_Instance_UID,Create_Date,Study_Date,Study_Time)"
                " VALUES ('1.2.3','20240305','20240101','080000')");
        series = addSeries(study, "1");
        series->setValue(SeriesColumn::ProtocolName, "old");
    }

    // This is a method and not part of the constructor because ASSERT_TRUE returns from the
    // function, which a constructor does not allow. It also spares the cycle tests the files. A
    // failed assertion ends only this method, not the test that called it.
    void addImages() {
        // Copies are stored under new UIDs, so the creator must be set up before a test makes one.
        theUIDCreator().init("20000", "000", UIDCreator::kProductCode);
        // The study UID is appended to the year, month and day of the creation date. No separator
        // is added after the store root, so it must end with one.
        folder = at.db->getStoreRoot() + "2024.03/05/1.2.3/";
        std::filesystem::create_directories(folder);
        // The SOP instance UID ties the three places together: it is in the file's data set, it is
        // the file's name, and it is the key of the row. A copy reads the file that belongs to a
        // row, so they must agree.
        for (int n = 1; n <= 3; ++n) {
            const std::string sop = "1.2.3.1." + std::to_string(n);
            const std::string dump =
                "(0002,0003) UI [" + sop +
                "]\n(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n"
                "(0008,0018) UI [" +
                sop +
                "]\n(0018,1030) LO [old]\n(0020,000d) UI [1.2.3]\n(0020,000e) UI [1.2.3.1]\n"
                "(0020,0011) IS [1]\n(0020,0013) IS [" +
                std::to_string(n) + "]\n";
            ASSERT_TRUE(dicomfix::makeFromDump(dumps, dump, sop + ".dcm"));
            std::filesystem::copy_file(dumps.file(sop + ".dcm"), folder + sop + ".dcm");
            at.exec("INSERT INTO LocalImage (SOP_Instance_UID,Study_Instance_UID,Series_Instance_UID,"
                    "Series_Number,Protocol_Name) VALUES (?,'1.2.3','1.2.3.1','1','old')",
                    {sop});
            addRecord(sop, "");
        }
        // The series now has four records for three images. Both a rename and a copy must still
        // come out at three rows.
        addRecord("1.2.3.1.1", "1");
    }

    // An empty frame leaves the frame number unset, which marks the record of the image as a
    // whole.
    void addRecord(const std::string& sop, const std::string& frame) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, sop);
        image->setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.1");
        image->setAttribute(ImageAttribute::SeriesNumber, "1");
        if (!frame.empty())
            image->setAttribute(ImageAttribute::FrameNumber, frame);
        series->addImage(image);
    }

    // The installation is declared before the study, so the database that the study points to
    // outlives it. The home folder likewise precedes the variable that is set to its path.
    kytest::LocalInstallation at;
    kytest::TempDir home;
    kytest::ScopedEnv homeEnv{"KY_HOME", home.path()};
    kytest::TempDir dumps;
    dialogtest::Stores stores;
    StudyInfo study;
    // The study owns this series, so the fixture does not delete it.
    SeriesInfo* series = nullptr;
    std::string folder;
};

TEST_P(LocalEditDialogsTest, ARenameReachesEveryImageRow) {
    addImages();
    EditProtocolDlg dlg(stores.context, series);
    dlg.init();
    EXPECT_EQ(dlg.controls.text(EditProtocolDlg::kProtocol), "old");
    // The quote in the name would end an SQL literal if it were pasted into the statement as it
    // is.
    dlg.controls.typeText(EditProtocolDlg::kProtocol, "O'Brien chest");
    dlg.command(1);
    EXPECT_EQ(dlg.result(), 1) << at.logText();
    // The rows are read through the database's own shell, with the columns joined by a bar, so the
    // check does not rest on the code that wrote them.
    EXPECT_EQ(at.shellRows("SELECT SOP_Instance_UID,Protocol_Name FROM LocalImage ORDER BY SOP_Instance_UID"),
              (std::vector<std::string>{"1.2.3.1.1|O'Brien chest", "1.2.3.1.2|O'Brien chest",
                                        "1.2.3.1.3|O'Brien chest"}));
    EXPECT_EQ(series->getValue(SeriesColumn::ProtocolName), "O'Brien chest");

    // An empty name is stored as empty.
    EditProtocolDlg again(stores.context, series);
    again.init();
    again.controls.setText(EditProtocolDlg::kProtocol, "");
    again.command(1);
    EXPECT_EQ(again.result(), 1);
    EXPECT_EQ(at.shellRows("SELECT DISTINCT Protocol_Name FROM LocalImage WHERE Protocol_Name <> ''"),
              std::vector<std::string>{});
}

TEST_P(LocalEditDialogsTest, ACopyAddsRowsAndFilesUnderNewUids) {
    addImages();
    EditProtocolDlg dlg(stores.context, series);
    dlg.init();
    dlg.click(EditProtocolDlg::kMakeCopy);
    // The study's single series has number 1, so 2 is proposed. The query below uses it to tell
    // the new rows from the old.
    EXPECT_EQ(dlg.controls.text(EditProtocolDlg::kSeriesNumber), "2");
    dlg.controls.typeText(EditProtocolDlg::kProtocol, "copy");
    dlg.command(1);
    ASSERT_EQ(dlg.result(), 1) << at.logText();

    const auto rows = at.shellRows("SELECT SOP_Instance_UID,Series_Instance_UID,Series_Number,Protocol_Name"
                                   " FROM LocalImage WHERE Series_Number = '2' ORDER BY SOP_Instance_UID");
    // Three rows, not four: the second record of the first image is a frame of the same file and
    // must not be copied twice.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(at.shellRows("SELECT count(*) FROM LocalImage WHERE Protocol_Name = 'old'"),
              (std::vector<std::string>{"3"}))
        << "the original rows stay";
    for (const std::string& row : rows) {
        std::vector<std::string> fields;
        util::split(fields, row, "|");
        ASSERT_EQ(fields.size(), 4u);
        // rfind() with position 0 tests only the start of the text, so npos means that the UID
        // does not begin with the old series' prefix.
        EXPECT_EQ(fields[0].rfind("1.2.3.1.", 0), std::string::npos) << row;
        EXPECT_NE(fields[1], "1.2.3.1");
        EXPECT_EQ(fields[3], "copy");
        // The file is found by the new SOP instance UID in the same study folder. Its tags must
        // repeat what the row says, for a file still carrying the old UIDs would clash with the
        // original.
        const auto dump = kytest::run({"dcmdump", folder + fields[0] + ".dcm"});
        EXPECT_NE(dump.out.find("(0008,0018) UI [" + fields[0] + "]"), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("(0020,000e) UI [" + fields[1] + "]"), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("(0018,1030) LO [copy]"), std::string::npos) << dump.out;
    }
    EXPECT_EQ(series->getValue(SeriesColumn::ProtocolName), "old") << "a copy leaves the series";
}

TEST_P(LocalEditDialogsTest, AFailedStoreShowsItsMessageAndStaysOpen) {
    addImages();
    dialogtest::ScriptedBoxes boxes;
    // With the second image's file gone, its row and records still exist, so the copy fails on
    // reading the file and not for want of a record.
    std::filesystem::remove(folder + "1.2.3.1.2.dcm");
    EditProtocolDlg copy(stores.context, series);
    copy.init();
    copy.click(EditProtocolDlg::kMakeCopy);
    copy.command(1);
    EXPECT_FALSE(copy.isEnded());

    // The database goes down only after the copy was tried, so that the first failure is due to
    // the missing file alone.
    at.database.takeDown();
    EditProtocolDlg rename(stores.context, series);
    rename.init();
    rename.controls.typeText(EditProtocolDlg::kProtocol, "new");
    rename.command(1);
    EXPECT_FALSE(rename.isEnded());
    // The name is set in the record before the row is written and is not taken back when the write
    // fails.
    EXPECT_EQ(series->getValue(SeriesColumn::ProtocolName), "new") << "the record keeps the new name";
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Failed to save");
    EXPECT_EQ(boxes.shown[1].text, "Failed to save");
}

// The cycles are read like the protocol names: the missing key 3 ends the list, so Cycle 4 is not
// offered.
TEST_P(LocalEditDialogsTest, TheCycleIsStoredWithTheStudysDateAndTime) {
    stores.local.setValue("VELTO_CYCLE", "1", "Cycle 1");
    stores.local.setValue("VELTO_CYCLE", "2", "Cycle 2");
    stores.local.setValue("VELTO_CYCLE", "4", "Cycle 4");
    study.setValue(StudyDateReceived, "20240105");
    study.setValue(StudyTimeReceived, "");
    study.setValue(VeltoMarker, "Above");
    study.setValue(VeltoVisit, "3");
    study.setValue(VeltoCycle, "Cycle 2");
    // The pickers start from the derived date and time, so this must follow the two received
    // values. An empty time with a date gives 0, midnight, and not the time of the clock.
    study.deriveDateTime();
    EditVeltoDlg dlg(stores.context, &study);
    dlg.init();
    EXPECT_EQ(dlg.controls.date(EditVeltoDlg::kDate), 20240105);
    EXPECT_EQ(dlg.controls.time(EditVeltoDlg::kTime), 0);
    EXPECT_EQ(dlg.controls.items(EditVeltoDlg::kCycle), (std::vector<std::string>{"Cycle 1", "Cycle 2"}));
    EXPECT_EQ(dlg.controls.text(EditVeltoDlg::kVisit), "3");
    EXPECT_EQ(dlg.controls.text(EditVeltoDlg::kCycle), "Cycle 2");
    EXPECT_TRUE(dlg.controls.isChecked(EditVeltoDlg::kAbove));

    // Times are packed as hours, minutes and seconds: 9 * 10000 + 30 * 100 + 5 is 93005. Stored,
    // it is padded to six digits, 093005.
    dlg.controls.setTime(EditVeltoDlg::kTime, 93005);
    dlg.controls.typeText(EditVeltoDlg::kVisit, "12");
    // The cycle need not be one of the list, and its quote has to reach the database unchanged.
    dlg.controls.setText(EditVeltoDlg::kCycle, "O'Neil");
    dlg.click(EditVeltoDlg::kBelow);
    dlg.command(1);
    ASSERT_EQ(dlg.result(), 1) << at.logText();
    EXPECT_EQ(study.getValue(VeltoVisit), "12");
    EXPECT_EQ(study.getValue(VeltoMarker), "Below");
    EXPECT_EQ(at.shellRows("SELECT Target_UID,Marker,Visit,Cycle FROM VeltoJudge"),
              (std::vector<std::string>{"1.2.3|Below|12|O'Neil"}));
    // The picker's date replaces the 20240101 that the fixture inserted, so a save changes the
    // study's own row as well as the judgement.
    EXPECT_EQ(at.shellRows("SELECT Study_Date,Study_Time FROM LocalStudy"),
              (std::vector<std::string>{"20240105|093005"}));

    // Both pickers set to none write empty date and time.
    EditVeltoDlg none(stores.context, &study);
    none.init();
    none.controls.setDate(EditVeltoDlg::kDate, 0);
    // None is -1 for a time because 0 is midnight, while for a date 0 is free to mean none.
    none.controls.setTime(EditVeltoDlg::kTime, -1);
    none.command(1);
    EXPECT_EQ(none.result(), 1);
    EXPECT_EQ(at.shellRows("SELECT Study_Date,Study_Time FROM LocalStudy"), (std::vector<std::string>{"|"}));
}

TEST_P(LocalEditDialogsTest, ATimeWithoutADateOrADatabaseThatIsDownStoresNothing) {
    dialogtest::ScriptedBoxes boxes;
    study.setValue(VeltoVisit, "1");
    EditVeltoDlg dlg(stores.context, &study);
    dlg.init();
    // The study has no date, so the dialog opened with the current date and time. Clearing the
    // date alone leaves a time without a date, which is refused.
    dlg.controls.setDate(EditVeltoDlg::kDate, 0);
    dlg.controls.typeText(EditVeltoDlg::kVisit, "7");
    dlg.command(1);
    EXPECT_FALSE(dlg.isEnded());
    // The check comes before the first write, so the typed 7 has reached neither the record nor
    // the table.
    EXPECT_EQ(study.getValue(VeltoVisit), "1") << "nothing is written";
    EXPECT_EQ(at.shellRows("SELECT count(*) FROM VeltoJudge"), (std::vector<std::string>{"0"}));

    at.database.takeDown();
    // The same dialog is still open and still holds the visit 7, so with a date it passes the
    // check and fails only at the database. By then the record has been changed.
    dlg.controls.setDate(EditVeltoDlg::kDate, 20240301);
    dlg.command(1);
    EXPECT_FALSE(dlg.isEnded());
    EXPECT_EQ(study.getValue(VeltoVisit), "7") << "the record keeps the new values";
    EXPECT_EQ(study.getValue(StudyDateReceived), "20240301");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Date is not specified.");
    EXPECT_EQ(boxes.shown[1].text, "Failed to save.");
}

// Each TEST_P above runs once per backend, with the backend in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, LocalEditDialogsTest, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);

// The clock is replaced by a fixed one so that the expected time is known. Only the exact text
// Above selects the first marker; an empty one and the lower-case above both fall to Below.
TEST(EditVeltoDlg, OpensAtTheClocksTimeWithoutADateAndPicksTheMarker) {
    dialogtest::Stores stores;
    const std::time_t fixed = 1718000000;
    stores.context.clock = [fixed] { return fixed; };
    std::tm local{};
    localtime_r(&fixed, &local);
    for (const auto& [marker, checked] :
         {std::pair{"Above", EditVeltoDlg::kAbove}, std::pair{"Below", EditVeltoDlg::kBelow},
          std::pair{"", EditVeltoDlg::kBelow}, std::pair{"above", EditVeltoDlg::kBelow}}) {
        StudyInfo study(kSourceLocalDatabase);
        study.setValue(VeltoMarker, marker);
        study.setValue(VeltoVisit, "12x");
        EditVeltoDlg dlg(stores.context, &study);
        dlg.init();
        EXPECT_TRUE(dlg.controls.isChecked(checked)) << marker;
        // tm_year counts from 1900 and tm_mon from 0. In UTC the fixed time has 124, 5 and 10,
        // which gives 20240610, and its time 06:13:20 gives 61320. Computing both with localtime_r
        // keeps the test right in any time zone.
        EXPECT_EQ(dlg.controls.date(EditVeltoDlg::kDate),
                  (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
        EXPECT_EQ(dlg.controls.time(EditVeltoDlg::kTime),
                  local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec);
        EXPECT_EQ(dlg.controls.text(EditVeltoDlg::kVisit), "") << "the edit refuses what is no number";
    }
}

TEST(EditVeltoDlg, TheWidgetShowsBothPickers) {
    dialogtest::Stores stores;
    StudyInfo study(kSourceLocalDatabase);
    study.setValue(StudyDateReceived, "20240105");
    study.setValue(StudyTimeReceived, "101500");
    study.deriveDateTime();
    EditVeltoDlg dlg(stores.context, &study);
    dialogs::DialogWidget widget(dlg, nullptr);
    widget.show();
    ASSERT_NE(widget.control(EditVeltoDlg::kTime), nullptr);
    // pull() brings the widget's state back into the dialog's controls. Finding the same date and
    // time afterwards shows that both pickers took and returned the values unchanged.
    widget.pull();
    EXPECT_EQ(dlg.controls.date(EditVeltoDlg::kDate), 20240105);
    EXPECT_EQ(dlg.controls.time(EditVeltoDlg::kTime), 101500);
}

} // namespace local_edit_dialogs_test
