/*
 * Renames the protocol of a series or copies the series under a new name and number, depending on
 * the makeCopy check box. onInitDialog fills the name list, shows the current name and proposes a
 * series number. onCommand keeps the number field enabled only while the box is checked. onOK then
 * takes one of two database paths and closes the dialog only if that path succeeds.
 */
#include "dialogs/EditProtocolDlg.h"

#include <algorithm>
#include <cstdlib>

#include "core/messages/MessageIds.h"
#include "core/settings/IniFile.h"
#include "localdb/LocalDB.h"
#include "platform/base/MessageBox.h"
#include "records/columns/SeriesColumn.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace dialogs {

namespace {

constexpr const char* kPreparedSection = "PROTOCOL";

} // namespace

const DialogTemplate& EditProtocolDlg::resource() {
    static const DialogTemplate dialog{
        kTemplate,
        "プロトコル名変更",
        205,
        78,
        false,
        {
            {-1, ControlKind::Label, "プロトコル名", 7, 9, 50, 8},
            {kProtocol, ControlKind::Combo, "", 60, 7, 138, 100, "T", kMaxProtocolLength},
            {kMakeCopy, ControlKind::Check, "コピーを作成する", 7, 28, 80, 10},
            {-1, ControlKind::Label, "シリーズ番号", 20, 45, 50, 8},
            {kSeriesNumber, ControlKind::Edit, "", 75, 43, 50, 12, "D"},
            {1, ControlKind::DefaultButton, "OK", 94, 59, 50, 14},
            {2, ControlKind::Button, "キャンセル", 148, 59, 50, 14},
        }};
    return dialog;
}

EditProtocolDlg::EditProtocolDlg(const DialogContext& context, SeriesInfo* series)
    : Dialog(resource()), series(series), m_context(context) {}

// True reads the check box into makeCopy, false shows makeCopy in the check box. The text fields
// are not covered; onOK reads them directly.
void EditProtocolDlg::updateData(bool save) {
    if (save)
        makeCopy = controls.isChecked(kMakeCopy);
    else
        controls.setChecked(kMakeCopy, makeCopy);
}

// Scans all series of the parent study and keeps the largest number. For example, series 1 and 3
// plus a sub-series split from 2 give a highest of 3 and a proposal of 4. Without a study, or with
// no series in it, the result is 1.
int EditProtocolDlg::proposedSeriesNumber() const {
    int highest = 0;
    const StudyInfo* study = series ? dynamic_cast<const StudyInfo*>(series->getParent()) : nullptr;
    if (!study)
        return highest + 1;
    for (unsigned i = 0; i < study->getChildCount(); ++i) {
        const SeriesInfo* each = study->getSeries(i);
        if (!each)
            continue;
        // A sub-series stands for the series it was split from.
        const ColumnText number = each->getOriginalNumber().empty()
                                      ? each->getValue(SeriesColumn::SeriesNumber)
                                      : ColumnText(each->getOriginalNumber());
        // The numbers are text: atoi turns an empty or non-numeric one into 0, which cannot raise
        // the maximum.
        highest = std::max(highest, std::atoi(number.c_str()));
    }
    return highest + 1;
}

bool EditProtocolDlg::onInitDialog() {
    if (m_context.localIni) {
        // Keys must be numbered without gaps: with "1", "2" and "4" filled, the loop ends at the
        // missing "3" and "4" is not offered.
        for (int key = 1;; ++key) {
            const std::string name = m_context.localIni->getValue(kPreparedSection, std::to_string(key), "");
            if (name.empty())
                break;
            controls.addItem(kProtocol, name);
        }
    }
    if (series)
        controls.typeText(kProtocol, series->getValue(SeriesColumn::ProtocolName).str());
    controls.typeText(kSeriesNumber, std::to_string(proposedSeriesNumber()));
    updateData(false);
    updateData(true);
    // The number applies only to a copy, so the field follows the check box from the start;
    // onCommand repeats this on each click.
    controls.enable(kSeriesNumber, makeCopy);
    return true;
}

void EditProtocolDlg::onCommand(int id) {
    if (id != kMakeCopy)
        return;
    updateData(true);
    controls.enable(kSeriesNumber, makeCopy);
}

void EditProtocolDlg::onOK() {
    updateData(true);
    const std::string protocol = controls.text(kProtocol);
    const std::string seriesNumber = controls.text(kSeriesNumber);
    StudyInfo* study = series ? dynamic_cast<StudyInfo*>(series->getParent()) : nullptr;
    // A copy needs both a study and its database, so each is tested with its own message before
    // copySeries runs. The number is passed on as the text typed.
    if (makeCopy) {
        if (!study) {
            message(msg::kNoStudy, platform::kMbOk);
            return;
        }
        if (!study->getLocalDB()) {
            message(msg::kNoDatabase, platform::kMbOk);
            return;
        }
        if (!study->getLocalDB()->copySeries(study, series, seriesNumber, protocol)) {
            message(msg::kSaveFailed, platform::kMbOk);
            return;
        }
    } else {
        // The name is set in the record first because updateProtocolName receives only the series
        // and no separate name.
        series->setValue(SeriesColumn::ProtocolName, protocol);
        LocalDB* db = study ? study->getLocalDB() : nullptr;
        if (!db || !db->updateProtocolName(series)) {
            message(msg::kSaveFailed, platform::kMbOk);
            return;
        }
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
