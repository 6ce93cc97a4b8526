/*
 * Sets up the series list from the settings and turns keys and double clicks into commands for its
 * owner. create must succeed before the list is usable: it loads look, columns and widths, and the
 * destructor writes the widths back. Commands leave through postListCommand and the sink, so the
 * list itself does not act on them.
 */
#include "lists/SeriesListCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "core/settings/IniFile.h"
#include "lists/StudyListHost.h"
#include "lists/StudyListKeys.h"
#include "records/study/SeriesInfo.h"
#include "shell/CommandIds.h"

namespace {

constexpr char kSearchSection[] = "SEARCH";
constexpr char kListSection[] = "SERIESLIST";
constexpr char kDefaultColumns[] = "SERIES_NUMBER,BUI,PROTOCOL_NAME";
constexpr char kDefaultSort[] = "SERIES_NUMBER";
constexpr int kDefaultHeightPlus = 2;
constexpr int kSortMarkBitmap = 147;
constexpr int kSortMarkWidth = 12;

} // namespace

SeriesListCtrl::SeriesListCtrl(StudyListHost& host, QWidget* parent)
    : NumberedListCtrl(SeriesInfo::getColumnTable(), parent), m_host(host) {}

SeriesListCtrl::~SeriesListCtrl() {
    // A list that was never created has no loaded widths, and saving them would overwrite the
    // stored ones.
    if (m_created) {
        saveColumnWidths(m_host.previousValueIni(), kListSection);
    }
}

bool SeriesListCtrl::create(QWidget* parent, const QRect& rect, int controlId) {
    IniFile& user = m_host.userIni();
    IniFile& common = m_host.commonIni();
    setHeightPlus(user.getInt(kSearchSection, "SERIESLIST_HEIGHTPLUS", kDefaultHeightPlus));
    if (!CListCtrlEx::create(parent, rect, controlId, true, false)) {
        return false;
    }
    ListLook look;
    look.load(user, m_host.logger());
    look.applyTo(*this, user, "SERIESLISTFONT");
    setLook(look);
    setHeaderImageList(kSortMarkBitmap, kSortMarkWidth, platform::gfx::makeRgb(192, 192, 192));
    loadColumnEx(common, "SERIESLIST_EX");
    // The user's own columns count only when the switch is on; otherwise the common settings
    // decide.
    const IniFile& columnSource = user.getBool(kSearchSection, "USER_SERIESLIST", false) ? user : common;
    loadColumns(columnSource, kListSection, "LIST", kDefaultColumns, "SORT", kDefaultSort, "Series.Index");
    loadColumnWidths(m_host.previousValueIni(), kListSection);
    // Set last, so a failed creation leaves the destructor nothing to save.
    m_created = true;
    return true;
}

void SeriesListCtrl::keyPressEvent(QKeyEvent* event) {
    const StudyListKeyAction action = seriesListKeyAction(event->key(), event->modifiers());
    switch (action.target) {
    case StudyListKeyAction::kParent:
        postListCommand(this, m_commandSink, action.command);
        break;
    // A swallowed key is accepted below without a command, which keeps it from the base class and
    // the parent.
    case StudyListKeyAction::kSwallow:
        break;
    default:
        NumberedListCtrl::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SeriesListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    NumberedListCtrl::mouseDoubleClickEvent(event);
    postListCommand(this, m_commandSink, cmd::kShow);
}
