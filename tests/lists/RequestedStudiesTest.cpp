// Which found studies answer another program's request: the several-hits rule and its modes,
// accession hits and their warnings, the excepted modalities, the last viewed study and the
// description of a request, against a recording list and the recording message-box handler.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "lists/RequestedStudies.h"
#include "mainframe/RequestOption.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"

namespace {

// The columns that decide a hit. Dates are yyyymmdd and times hhmmss; an empty string leaves the
// value unset for the rules.
struct Row {
    const char* patientId;
    const char* accession;
    const char* date;
    const char* time;
};

/// A list of studies that records what is done to it.
class RecordingList : public RequestedStudyList {
public:
    // Row numbers are the positions in the table given. The derived values are built last, once
    // the date and time columns they come from are set.
    explicit RecordingList(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            auto study = std::make_unique<StudyInfo>(1);
            study->setValue(StudyColumn::PatientId, row.patientId);
            study->setValue(StudyColumn::AccessionNo, row.accession);
            study->setValue(StudyColumn::StudyDateReceived, row.date);
            study->setValue(StudyColumn::StudyTimeReceived, row.time);
            study->buildDerivedValues();
            studies.push_back(std::move(study));
        }
    }
    int rowCount() const override { return static_cast<int>(studies.size()); }
    // Hands out a reference to the list's own study, and showImage depends on that. A row out of
    // range throws instead of reading past the end.
    const StudyInfo& rowStudy(int row) const override { return *studies.at(static_cast<std::size_t>(row)); }
    // Records only what is switched on, so calls that clear a row leave no trace. focusedRow holds
    // the last row given the focus.
    void setRowState(int row, bool selected, bool focused) override {
        if (selected)
            selectedRows.push_back(row);
        if (focused)
            focusedRow = row;
    }
    void showImage(const StudyInfo& study, bool following, const RequestOption&) override {
        // Finds the row by address, since showImage is given a study and not a row. A copy of a
        // study would match no row and leave opened unchanged, though its following flag would
        // still be recorded.
        for (std::size_t row = 0; row < studies.size(); ++row) {
            if (studies[row].get() == &study)
                opened.push_back(static_cast<int>(row));
        }
        followingFlags.push_back(following);
    }
    void updateRow(int row) override { updated.push_back(row); }
    void selectStudyAt(int row) override { shownAt = row; }
    void bringMainWindowToFront() override { ++fronts; }
    void requestActivation() override { ++activations; }
    std::string exceptionModalities() const override { return exceptions; }

    std::vector<std::unique_ptr<StudyInfo>> studies;
    std::string exceptions;
    std::vector<int> selectedRows;
    int focusedRow = -1;
    std::vector<int> opened;
    std::vector<bool> followingFlags;
    std::vector<int> updated;
    int shownAt = -1;
    int fronts = 0;
    int activations = 0;
};

class RequestedStudies : public ::testing::Test {
protected:
    // Loads the English texts that the tests compare with, then answers every message box with OK
    // while keeping its text and style.
    void SetUp() override {
        util::loadMessageTable("en");
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned style) {
            boxes.push_back(text);
            styles.push_back(style);
            return platform::kIdOk;
        });
    }
    // The handler holds a pointer to this fixture, so it must be removed before the fixture goes;
    // a later message box would otherwise call into a dead object.
    void TearDown() override { platform::setMessageBoxHandler({}); }

    std::vector<std::string> boxes;
    std::vector<unsigned> styles;
};

// Chosen so that first, last and newest are three different rows: row 0 is first, row 2 is last,
// and row 1 is newest, because it shares its date with row 2 but has the later time, 10:00 against
// 08:00.
const std::vector<Row> kThreeDays = {
    {"P1", "A1", "20240301", "090000"},
    {"P1", "A2", "20240305", "100000"},
    {"P1", "A3", "20240305", "080000"},
};

} // namespace

// Runs one table through two paths. Without openFound the hits come from the date range, and the
// limit and mode decide what opens. With openFound the accession number is tried first, and the
// dates serve as fallback unless the modality is excepted.
TEST_F(RequestedStudies, OpenRulesByCase) {
    // Named here because the table keeps pointers into it through c_str(), so it has to live as
    // long as the cases.
    const std::string severalHits = "Hit more than one study.\r\nSelect a correct study";
    const struct Case {
        const char* description;
        std::vector<Row> rows;
        const char* text;
        // Dates as yyyymmdd numbers, where 0 leaves that end open: from 20240302 to 0 finds rows 1
        // and 2 of kThreeDays, and 0 to 0 finds all three.
        int fromDate, toDate;
        const char* accession; ///< the other-filter accession number; with openFound an accession request
        bool openFound;
        // Suppresses the message about a missing accession number; the reply stays 100 and still
        // nothing opens.
        bool warning1;
        const char* modality;
        // A comma-separated list of modalities for which the accession rule is skipped. "*" covers
        // any modality that is given, so "MR,*" excepts CT, but it does not cover a request
        // without one.
        const char* exceptions;
        // maxOpen is the number of hits that may open without question, with -1 for no limit.
        // Above it the mode decides: 1 warns, 2 only brings the window forward, 3 opens the first
        // hit, 4 the last and 5 the newest. With a limit of 0 even a single hit is too many. Two
        // hits on one accession number warn even at -1.
        int maxOpen, mode;
        // 100 if the list held a hit and 111 if it did not. It does not tell whether a study was
        // opened: a case that only warns also replies 100.
        int reply;
        // Row numbers in the order of opening; empty means that nothing was opened.
        std::vector<int> opened;
        const char* box; ///< the message shown, or null
    } cases[] = {
        {"max 1, mode 1, two hits warn",
         kThreeDays,
         "",
         20240305,
         20240305,
         "",
         false,
         false,
         "",
         "",
         1,
         1,
         100,
         {},
         severalHits.c_str()},
        {"max 0 with mode 1 warns for one hit",
         kThreeDays,
         "",
         20240301,
         20240301,
         "",
         false,
         false,
         "",
         "",
         0,
         1,
         100,
         {},
         severalHits.c_str()},
        {"mode 2 only brings the window forward",
         kThreeDays,
         "",
         0,
         0,
         "",
         false,
         false,
         "",
         "",
         1,
         2,
         100,
         {},
         nullptr},
        {"mode 3 opens the first", kThreeDays, "", 0, 0, "", false, false, "", "", 1, 3, 100, {0}, nullptr},
        {"mode 4 opens the last", kThreeDays, "", 0, 0, "", false, false, "", "", 1, 4, 100, {2}, nullptr},
        {"mode 5 opens the newest, the earliest of a tie broken by time",
         kThreeDays,
         "",
         0,
         0,
         "",
         false,
         false,
         "",
         "",
         1,
         5,
         100,
         {1},
         nullptr},
        {"mode 5 without dates opens the first",
         {{"P1", "", "", ""}, {"P1", "", "", ""}},
         "",
         0,
         0,
         "",
         false,
         false,
         "",
         "",
         1,
         5,
         100,
         {0},
         nullptr},
        {"max -1 opens every hit",
         kThreeDays,
         "",
         20240302,
         0,
         "",
         false,
         false,
         "",
         "",
         -1,
         0,
         100,
         {1, 2},
         nullptr},
        {"max 0 opens nothing",
         kThreeDays,
         "",
         20240301,
         20240301,
         "",
         false,
         false,
         "",
         "",
         0,
         2,
         100,
         {},
         nullptr},
        {"no date hit", kThreeDays, "", 20250101, 0, "", false, false, "", "", -1, 0, 111, {}, nullptr},
        {"an empty list", {}, "", 0, 0, "", false, false, "", "", -1, 0, 111, {}, nullptr},
        {"the accession hit opens alone",
         kThreeDays,
         "ACC_NO|A2",
         0,
         0,
         "A2",
         true,
         false,
         "",
         "",
         1,
         1,
         100,
         {1},
         nullptr},
        {"an accession missing falls back to the dates and warns",
         kThreeDays,
         "ID|P1,ACC_NO|A9,DATE|20240305,XX|1",
         20240305,
         20240305,
         "A9",
         true,
         false,
         "",
         "",
         1,
         1,
         100,
         {},
         "No corresponding accession number.\r\nSearch conditions\r\nPatient ID:P1\r\nAccession "
         "No.:A9\r\nStudyDate:20240305\r\n"},
        {"ACCESSION_WARNING1 silences it",
         kThreeDays,
         "ACC_NO|A9",
         20240305,
         20240305,
         "A9",
         true,
         true,
         "",
         "",
         1,
         1,
         100,
         {},
         nullptr},
        {"two accession hits warn",
         {{"P1", "A1", "20240301", ""}, {"P1", "A1", "20240302", ""}},
         "ACC_NO|A1",
         0,
         0,
         "A1",
         true,
         false,
         "",
         "",
         -1,
         0,
         100,
         {},
         "Hit more than one study.\r\nSelect a correct study\r\nSearch conditions\r\nAccession No.:A1\r\n"},
        {"an excepted modality takes the several-hits rule",
         kThreeDays,
         "MODALITY|CT,ACC_NO|A9",
         20240305,
         20240305,
         "A9",
         true,
         false,
         "CT",
         "MR,*",
         1,
         1,
         100,
         {},
         severalHits.c_str()},
        {"an excepted modality with max 0 does nothing",
         kThreeDays,
         "MODALITY|CT",
         20240305,
         20240305,
         "A9",
         true,
         false,
         "CT",
         "CT",
         0,
         1,
         100,
         {},
         nullptr},
        {"\"*\" does not except a request without modality",
         kThreeDays,
         "ACC_NO|A9",
         20240305,
         20240305,
         "A9",
         true,
         true,
         "",
         "*",
         1,
         1,
         100,
         {},
         nullptr},
    };
    // Each case gets a new list and request, so nothing recorded for one case can satisfy the
    // next. The description is added to each check to name the case that failed.
    for (const Case& c : cases) {
        RecordingList list(c.rows);
        list.exceptions = c.exceptions;
        RequestOption request(nullptr);
        request.m_text = c.text;
        request.m_fromDate = c.fromDate;
        request.m_toDate = c.toDate;
        // Both accession fields get the same number here. The next test fills m_accession alone.
        request.m_otherAccession = c.accession;
        request.m_accession = c.accession;
        request.m_openFound = c.openFound;
        request.m_accessionWarning1 = c.warning1;
        request.m_modality = c.modality;
        // The fixture's handler keeps adding to this vector, so it is emptied to hold the boxes of
        // this case alone.
        boxes.clear();
        EXPECT_EQ(requested::openRequestedStudies(list, request, c.maxOpen, c.mode), c.reply)
            << c.description;
        EXPECT_EQ(list.opened, c.opened) << c.description;
        if (c.box == nullptr) {
            EXPECT_TRUE(boxes.empty()) << c.description;
        } else {
            // Has to stop the test if it fails, because the next line reads boxes[0].
            ASSERT_EQ(boxes.size(), 1u) << c.description;
            EXPECT_EQ(boxes[0], c.box) << c.description;
            EXPECT_EQ(styles[0], platform::kMbOk | platform::kMbIconWarning) << c.description;
            // A warning is of no use behind other windows, so the main window must have been
            // brought forward at least once.
            EXPECT_GE(list.fronts, 1) << c.description;
        }
    }
}

// Opening several hits has effects beyond the images: all opened rows are selected and redrawn,
// the first gets the focus, and each one after the first is opened as a continuation of it.
TEST_F(RequestedStudies, OpenedHitsAreSelectedAndContinued) {
    RecordingList list(kThreeDays);
    RequestOption request(nullptr);
    // Only a start date is set, so rows 1 and 2 are hits and the -1 below lets both open.
    request.m_fromDate = 20240305;
    EXPECT_EQ(requested::openRequestedStudies(list, request, -1, 0), 100);
    EXPECT_EQ(list.opened, (std::vector<int>{1, 2}));
    // False for the first study, which starts the display, and true for the second, which is added
    // to it.
    EXPECT_EQ(list.followingFlags, (std::vector<bool>{false, true}));
    EXPECT_EQ(list.selectedRows, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.focusedRow, 1);
    EXPECT_EQ(list.updated, (std::vector<int>{1, 2}));

    // The filter and only-accession modes look for the request's accession number itself.
    RecordingList again(kThreeDays);
    RequestOption filtered(nullptr);
    // A3 stands on row 2 alone. With no dates set all three rows would fit, so opening just row 2
    // shows that the accession number decided.
    filtered.m_accession = "A3";
    filtered.m_reapply = true;
    EXPECT_EQ(requested::openRequestedStudies(again, filtered, -1, 0), 100);
    EXPECT_EQ(again.opened, (std::vector<int>{2}));
}

// A last-view request selects the latest study in the list when the studies belong to one patient.
// With several patients it selects nothing and asks for activation instead.
TEST_F(RequestedStudies, LastViewedStudy) {
    RecordingList twoPatients(
        {{"", "", "20240101", ""}, {"P1", "", "20240101", ""}, {"P2", "", "20240301", ""}});
    RequestOption request(nullptr);
    request.m_lastView = true;
    // The reply is the same 111 as for no hit, though the list has three rows. shownAt keeps its
    // starting value of -1.
    EXPECT_EQ(requested::openRequestedStudies(twoPatients, request, 1, 1), 111);
    EXPECT_EQ(twoPatients.activations, 1);
    EXPECT_EQ(twoPatients.shownAt, -1);

    // The March study has the earlier time of day, 08:00 against 12:00, so the date must be
    // compared before the time.
    RecordingList onePatient({{"P1", "", "20240101", "120000"}, {"P1", "", "20240301", "080000"}});
    // Limit 1 and mode 1 would refuse two hits in the table above; here they do not get in the
    // way.
    EXPECT_EQ(requested::openRequestedStudies(onePatient, request, 1, 1), 100);
    EXPECT_EQ(onePatient.shownAt, 1) << "the March study";
    EXPECT_EQ(onePatient.activations, 0);

    RecordingList none({});
    // Called directly, because an empty list has no patient to compare and no latest row to
    // select.
    EXPECT_EQ(requested::openLatestStudy(none), 111);
}

// Each known key gives one line of label and value, and several keys share a label. Values are
// copied as they are, so a date of "1" or "2024" passes. Keys are case sensitive: "id" gives
// nothing, just like an unknown key or an item without a bar.
TEST_F(RequestedStudies, DescribeEveryKey) {
    const struct {
        const char* item;
        const char* line;
    } rows[] = {
        {"ASS_NO|1", "Accession No.:1"},
        {"ACC_NO|1", "Accession No.:1"},
        {"ACCESSION_NO|1", "Accession No.:1"},
        {"ID|1", "Patient ID:1"},
        {"PATIENT_ID|1", "Patient ID:1"},
        {"DATE|20240301", "StudyDate:20240301"},
        {"STUDYDATE|2024", "StudyDate:2024"},
        {"MODALITY|CT", "Modality:CT"},
        {"NAME|N", "Patient name:N"},
        {"PATIENT_NAME|N", "Patient name:N"},
        {"FROM_DATE|1", "StudyDate(start):1"},
        {"DATE_FROM|1", "StudyDate(start):1"},
        {"TO_DATE|1", "StudyDate(end):1"},
        {"DATE_TO|1", "StudyDate(end):1"},
        {"SR|1", "Seris number:1"},
        {"IM|1", "Image number:1"},
        {"NOCL|1", "Clear invalid flag:1"},
        {"LASTVIEW|1", "End line display:1"},
        {"DATA|1", "Status save ID:1"},
        {"SID|1", "Study ID:1"},
        {"STUDY_ID|1", "Study ID:1"},
        {"BPART|1", "Body part:1"},
        {"BODYPART|1", "Body part:1"},
        {"RQSERV|1", "Req. Service:1"},
        {"SERVICE|1", "Req. Service:1"},
        {"RQPHYS|1", "Req. Physician:1"},
        {"REQUEST|1", "Req. Physician:1"},
        {"RFPHYS|1", "Refer. Physician:1"},
        {"REFFERENCE|1", "Refer. Physician:1"},
        {"RDPHYS|1", "Interpret. Physician:1"},
        {"READ|1", "Interpret. Physician:1"},
        {"DEV|1", "Device:1"},
        {"DEVICE|1", "Device:1"},
        {"STA|1", "Station:1"},
        {"STATION|1", "Station:1"},
        {"INS|1", "Institution:1"},
        {"INSTITUTION|1", "Institution:1"},
        {"OTHER|1", "Film number:1"},
        {"FILMNO|1", "Film number:1"},
        {"COM|1", "Comment:1"},
        {"COMMENT|1", "Comment:1"},
        {"UID|1.2.3", "UID:1.2.3"},
        {"id|1", ""},
        {"UNKNOWN|1", ""},
        {"NOBAR", ""},
    };
    for (const auto& row : rows) {
        RequestOption request(nullptr);
        request.m_text = row.item;
        const std::string line = row.line;
        // The line end belongs to each described item, so an item that is left out adds no blank
        // line.
        EXPECT_EQ(requested::describeRequest(request), line.empty() ? "" : line + "\r\n") << row.item;
    }
    // When a widened range is set it takes the place of the DATE item, so the text shows the dates
    // really searched, 20240227 to 20240302, and not the 20240301 that was asked for. The other
    // items follow as usual.
    RequestOption widened(nullptr);
    widened.m_text = "DATE|20240301,ID|P1";
    widened.m_wideFromText = "20240227";
    widened.m_wideToText = "20240302";
    EXPECT_EQ(requested::describeRequest(widened), "Study date: 20240227 - 20240302\r\nPatient ID:P1\r\n");
}

// Without settings the limit is 0 and the mode 1. The words true, first, last and new give modes 2
// to 5, and a word that is not known, such as "New" with a capital, falls back to 1. A limit of -1
// gives mode 0 even with "first", as without a limit there is nothing for a mode to decide.
TEST(RequestedStudyLimits, ReadFromTheLocalSettings) {
    const struct {
        const char* maxText; ///< null: not set
        const char* modeText;
        int maxOpen, mode;
    } cases[] = {
        {nullptr, nullptr, 0, 1}, {"2", "true", 2, 2}, {"2", "first", 2, 3},   {"2", "last", 2, 4},
        {"2", "new", 2, 5},       {"2", "New", 2, 1},  {"-1", "first", -1, 0},
    };
    for (const auto& c : cases) {
        IniFileMap ini;
        // Both keys are set or neither is, so a null modeText is never passed on; it occurs only
        // together with a null maxText.
        if (c.maxText != nullptr) {
            ini.setValue("RECV_REQUEST", "MULTISTUDYMAX", c.maxText);
            ini.setValue("RECV_REQUEST", "MULTISTUDYDONTERROR", c.modeText);
        }
        const requested::OpenLimits limits = requested::OpenLimits::read(&ini);
        EXPECT_EQ(limits.maxOpen, c.maxOpen) << (c.modeText ? c.modeText : "-");
        EXPECT_EQ(limits.mode, c.mode) << (c.modeText ? c.modeText : "-");
    }
    // A missing settings object is allowed and gives the same limit as empty settings.
    EXPECT_EQ(requested::OpenLimits::read(nullptr).maxOpen, 0);
}
