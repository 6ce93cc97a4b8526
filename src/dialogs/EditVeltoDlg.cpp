/*
 * Edits the examination time, visit, cycle and marker result of one study. onInitDialog loads them
 * from the study record, with the current local time standing in when no date is recorded. onOK
 * validates date and time together, writes all values to the record and then has the study's
 * database store them. Dates and times travel as packed decimal integers between record and
 * controls, and are turned into fixed-width digit text for writing. The dialog stays open when
 * validation or storing fails.
 */
#include "dialogs/EditVeltoDlg.h"

#include <cstdio>
#include <ctime>

#include "core/messages/MessageIds.h"
#include "core/settings/IniFile.h"
#include "localdb/LocalDB.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"

namespace dialogs {

namespace {

using enum StudyColumn;

constexpr const char* kCycleSection = "VELTO_CYCLE";
constexpr const char* kAboveText = "Above";
constexpr const char* kBelowText = "Below";
// Midnight is the valid time 0, so an unset time needs a value outside the range. A date has no
// such clash, and 0 means unset there.
constexpr int kNoTime = -1;
// The order defines marker: index 0 is above, index 1 is below. onInitDialog and onOK rely on
// these numbers.
const std::vector<int> kMarkerGroup = {EditVeltoDlg::kAbove, EditVeltoDlg::kBelow};

// Formats three number parts as zero-padded text. The longest result used here is the eight digits
// of a date, which fits the buffer with its terminator.
std::string digits(const char* format, int a, int b, int c) {
    char text[16];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

const DialogTemplate& EditVeltoDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "サイクル情報指定",
                                       203,
                                       118,
                                       false,
                                       {
                                           {-1, ControlKind::Label, "検査日時", 7, 9, 58, 8},
                                           {kDate, ControlKind::DatePicker, "", 67, 7, 64, 12},
                                           {kTime, ControlKind::TimePicker, "", 133, 7, 63, 12},
                                           {-1, ControlKind::Label, "VISIT", 7, 29, 58, 8},
                                           {kVisit, ControlKind::Edit, "", 67, 27, 45, 12, "D", 16},
                                           {-1, ControlKind::Label, "(数値を指定)", 116, 29, 60, 8},
                                           {-1, ControlKind::Label, "Cycle", 7, 49, 58, 8},
                                           {kCycle, ControlKind::Combo, "", 67, 47, 129, 100, "T", 64},
                                           {-1, ControlKind::Label, "腫瘍マーカー", 7, 69, 58, 8},
                                           {kAbove, ControlKind::Radio, "基準値超", 67, 68, 55, 10},
                                           {kBelow, ControlKind::Radio, "基準値以下", 124, 68, 60, 10},
                                           {1, ControlKind::DefaultButton, "保存", 92, 97, 50, 14},
                                           {2, ControlKind::Button, "キャンセル", 146, 97, 50, 14},
                                       }};
    return dialog;
}

EditVeltoDlg::EditVeltoDlg(const DialogContext& context, StudyInfo* study)
    : Dialog(resource()), study(study), m_context(context) {}

void EditVeltoDlg::updateData(bool save) {
    if (save)
        marker = controls.radioIndex(kMarkerGroup);
    else
        controls.checkRadio(kMarkerGroup, marker);
}

bool EditVeltoDlg::onInitDialog() {
    int date = static_cast<int>(study->getStudyDateNumber());
    int time = static_cast<int>(study->getStudyTimeNumber());
    // Without a date the stored time is replaced too, so both come from the same moment. tm_year
    // counts from 1900 and tm_mon from 0: 5 March 2024, 14:07:09 becomes 20240305 and 140709.
    if (date == 0) {
        const std::time_t now = m_context.clock();
        std::tm local{};
        localtime_r(&now, &local);
        date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
        time = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    }
    controls.setDate(kDate, date);
    controls.setTime(kTime, time);
    if (m_context.localIni) {
        // Stops at the first missing number, so an entry behind a gap in the numbering is not
        // offered.
        for (int key = 1;; ++key) {
            const std::string cycle = m_context.localIni->getValue(kCycleSection, std::to_string(key), "");
            if (cycle.empty())
                break;
            controls.addItem(kCycle, cycle);
        }
    }
    // As CEditEx::setText: a text the edit's rule refuses is not shown.
    controls.typeText(kVisit, study->getValue(VeltoVisit).str());
    controls.typeText(kCycle, study->getValue(VeltoCycle).str());
    // Only the exact text "Above" selects the first button; any other value, an empty one
    // included, selects the second.
    marker = study->getValue(VeltoMarker) == kAboveText ? 0 : 1;
    updateData(false);
    return true;
}

void EditVeltoDlg::onOK() {
    updateData(true);
    const int date = controls.date(kDate);
    const int time = controls.time(kTime);
    std::string dateText;
    std::string timeText;
    // Splits the packed numbers again: 20240305 gives 2024, 3 and 5, hence "20240305", and 90507
    // gives 9, 5 and 7, hence "090507". A date without a time is accepted and leaves the time text
    // empty.
    if (date != 0) {
        dateText = digits("%04d%02d%02d", date / 10000, date / 100 % 100, date % 100);
        if (time != kNoTime)
            timeText = digits("%02d%02d%02d", time / 10000, time / 100 % 100, time % 100);
    } else if (time != kNoTime) {
        message(msg::kNoDate, platform::kMbOk);
        return;
    }
    study->setValue(StudyDateReceived, dateText);
    study->setValue(StudyTimeReceived, timeText);
    study->setValue(VeltoVisit, controls.text(kVisit));
    study->setValue(VeltoCycle, controls.text(kCycle));
    study->setValue(VeltoMarker, marker == 1 ? kBelowText : kAboveText);
    // Must follow the setValue calls, since updateStudyJudge is given only the study and no
    // separate values.
    LocalDB* db = study->getLocalDB();
    if (!db || !db->updateStudyJudge(study)) {
        message(msg::kFailedSave, platform::kMbOk);
        return;
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
