/*
 * Prepares the target window's study list from the settings and saves its column widths when the
 * list is destroyed. The look comes from the user settings, the columns from the common settings,
 * and the widths from the previous-value settings, where the destructor writes them back.
 */
#include "lists/TargetListCtrl.h"

#include "core/settings/IniFile.h"
#include "lists/StudyListHost.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr char kWidthSection[] = "TargetList";
constexpr char kTargetListCtrlDefaultColumns[] =
    "PATIENT_ID,VIEW_NAME,SEX,BIRTHDAY,AGE,STUDY_DATETIME,IMAGE_COUNT,MODALITY,BUI";
constexpr int kTargetListCtrlSortMarkBitmap = 147;
constexpr int kTargetListCtrlSortMarkWidth = 12;

} // namespace

TargetListCtrl::TargetListCtrl(StudyListHost& host, QWidget* parent)
    : NumberedListCtrl(StudyInfo::getColumnTable(), parent), m_host(host) {}

TargetListCtrl::~TargetListCtrl() {
    // A list that setup never prepared has loaded no widths, so it leaves the stored ones alone.
    if (m_prepared) {
        saveColumnWidths(m_host.previousValueIni(), kWidthSection);
    }
}

bool TargetListCtrl::setup() {
    setOwnerDraw(true);
    setSingleSelect(false);
    IniFile& user = m_host.userIni();
    IniFile& common = m_host.commonIni();
    ListLook look;
    look.load(user, m_host.logger());
    look.applyTo(*this, user);
    setLook(look);
    setHeaderImageList(kTargetListCtrlSortMarkBitmap, kTargetListCtrlSortMarkWidth,
                       platform::gfx::makeRgb(192, 192, 192));
    loadColumnEx(common, "STUDYLIST_EX");
    // The common file always; no sort keys, so sorting starts off.
    loadColumns(common, "STUDYLIST", "LIST", kTargetListCtrlDefaultColumns, "", "", "Study.Index");
    // The widths come after loadColumns because they apply to the columns it creates.
    loadColumnWidths(m_host.previousValueIni(), kWidthSection);
    m_prepared = true;
    return true;
}
