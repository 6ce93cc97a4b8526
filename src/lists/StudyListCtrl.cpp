/*
 * Shows the host's studies as a list whose columns, sort keys and colours come from the settings
 * files. create() loads the columns and colour conditions and has to succeed before reload() can
 * fill the list with the host's studies. The base class calls back through the overridden methods
 * to test a row against the filters, to draw a cell and to ask for its colours. Keys and double
 * clicks do no work here: they are posted as commands to the sink or handed to the host for the
 * main window.
 */
#include "lists/StudyListCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdio>
#include <string_view>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "lists/ListLook.h"
#include "lists/StudyListHost.h"
#include "lists/StudyListKeys.h"
#include "platform/gfx/Dc.h"
#include "records/conditions/StudyColorConditionList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/CommandIds.h"

namespace gfx = platform::gfx;

namespace {

constexpr char kStudyListCtrlSearchSection[] = "SEARCH";
constexpr char kStudyListCtrlListSection[] = "STUDYLIST";
constexpr char kTitleSection[] = "STUDYLIST_EX";
constexpr char kColorBase[] = "LISTCOLOR";
constexpr char kStudyListCtrlDefaultColumns[] =
    "PATIENT_ID,VIEW_NAME,SEX,BIRTHDAY,AGE,STUDY_DATETIME,IMAGE_COUNT,MODALITY,BUI";
constexpr char kStudyListCtrlDefaultSort[] = "PATIENT_ID,STUDY_DATETIME";
constexpr char kIndexKey[] = "Index";
constexpr char kUnifyKey[] = "Unify";
constexpr int kStudyListCtrlDefaultHeightPlus = 2;
constexpr int kStudyListCtrlSortMarkBitmap = 147;
constexpr int kStudyListCtrlSortMarkWidth = 12;
constexpr int kFixedCellRightMargin = 4;

// The cast is unchecked, so items of this list must be StudyInfo objects; reload() keeps that rule
// by adding nothing but the host's studies.
const StudyInfo* studyOf(const TreeItem* item) {
    return static_cast<const StudyInfo*>(item);
}

// The colour conditions take a Windows-style draw record, so the study pointer travels as an
// integer in itemData. Of the row's state bits only the selected one is passed on.
gfx::DRAWITEMSTRUCT drawItemOf(const RowDrawInfo& row) {
    gfx::DRAWITEMSTRUCT item;
    item.itemID = static_cast<std::uint32_t>(row.item);
    item.itemState = (row.state & ODS_SELECTED) ? gfx::ODS_SELECTED : 0;
    item.itemData = reinterpret_cast<std::uintptr_t>(studyOf(row.data));
    return item;
}

} // namespace

StudyListCtrl::StudyListCtrl(StudyListHost& owner, QWidget* parent)
    : CListCtrlEx(StudyInfo::getColumnTable(), parent), m_owner(owner),
      m_clock(&StudyColorCondition::localNow) {}

StudyListCtrl::~StudyListCtrl() {
    // The flag is set at the very end of create(), so a list whose window could not be made does
    // not write its widths over the remembered ones.
    if (m_created) {
        saveColumnWidths(m_owner.previousValueIni(), kStudyListCtrlListSection);
    }
}

bool StudyListCtrl::create(QWidget* parent, const QRect& rect, int controlId) {
    IniFile& user = m_owner.userIni();
    IniFile& common = m_owner.commonIni();
    setHeightPlus(
        user.getInt(kStudyListCtrlSearchSection, "STUDYLIST_HEIGHTPLUS", kStudyListCtrlDefaultHeightPlus));
    if (!CListCtrlEx::create(parent, rect, controlId, true, true)) {
        return false;
    }
    m_look.load(user, m_owner.logger());
    m_look.applyTo(*this, user);

    setHeaderImageList(kStudyListCtrlSortMarkBitmap, kStudyListCtrlSortMarkWidth,
                       gfx::makeRgb(192, 192, 192));
    loadColumnEx(common, kTitleSection);
    // Column titles come from the common settings in either case; the user's file supplies the
    // column and sort lists only when USER_STUDYLIST is on.
    const IniFile& columnSource =
        user.getBool(kStudyListCtrlSearchSection, "USER_STUDYLIST", false) ? user : common;
    // The prefix belongs to the settings form of a column name; isFixedColumn() compares the bare
    // key, "Index" or "Unify".
    std::vector<std::string> fixed{std::string("Study.") + kIndexKey};
    if (common.getBool("STUDY_UNIFY", "USE", false)) {
        fixed.push_back(std::string("Study.") + kUnifyKey);
    }
    loadColumns(columnSource, kStudyListCtrlListSection, "LIST", kStudyListCtrlDefaultColumns, "SORT",
                kStudyListCtrlDefaultSort, fixed);
    loadColumnWidths(m_owner.previousValueIni(), kStudyListCtrlListSection);

    m_colorConditions = std::make_unique<StudyColorConditionList>();
    m_colorConditions->loadIni(false, user, kColorBase, kMaxColorConditions);
    // The list's own reading wins for a colour out of range: the default, with its warning.
    m_colorConditions->text = m_look.text;
    m_colorConditions->textSelected = m_look.selectedText;
    m_colorConditions->back = m_look.back;
    m_colorConditions->backOdd = m_look.oddBack;
    m_colorConditions->backSelected = m_look.selectedBack;
    m_created = true;
    return true;
}

void StudyListCtrl::reload() {
    // Painting is held back until the refill is done, so the emptied or unsorted list does not
    // flash up.
    setUpdatesEnabled(false);
    deleteAllItems();
    const bool keepOrder = m_owner.keepListOrder();
    // Sorting is switched off before the rows go in when the host's order must survive; otherwise
    // sort() orders them once at the end.
    enableSort(!keepOrder);
    const StudyInfoList& studies = m_owner.studyList();
    appendItems(std::vector<TreeItem*>(studies.begin(), studies.end()));
    if (keepOrder) {
        // The rows keep the controller's order; a later header click sorts them.
        enableSort(true, false);
    } else {
        sort();
    }
    setUpdatesEnabled(true);
}

bool StudyListCtrl::hasFilter() const {
    for (const std::string& filter : filters()) {
        if (!filter.empty()) {
            return true;
        }
    }
    return !m_textFilter.empty();
}

bool StudyListCtrl::containsText(const TreeItem& item, const std::string& text) {
    if (text.empty()) {
        return true;
    }
    const std::string_view wanted(text);
    const int count = static_cast<int>(item.getColumnCount());
    for (int column = 0; column < count; ++column) {
        const ColumnText value = item.getValue(column, 0);
        // The length test spares a search in values shorter than the text. Bytes are compared as
        // they are, so "ct" does not find "CT".
        if (value.size() >= wanted.size() && value.find(wanted) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The filters add up: a study stays only if it passes the column filters, the date filter and the
// text filter.
bool StudyListCtrl::isFilteredOut(const TreeItem* item) const {
    if (CListCtrlEx::isFilteredOut(item)) {
        return true;
    }
    // A null item has neither date nor text to compare, so it drops out as soon as one of these
    // two filters is set.
    if (item == nullptr) {
        return !m_textFilter.empty() || m_dateFilter != 0;
    }
    if (m_dateFilter != 0 && static_cast<unsigned>(m_dateFilter) != studyOf(item)->getStudyDateNumber()) {
        return true;
    }
    return !containsText(*item, m_textFilter);
}

std::string StudyListCtrl::getFilterText() const {
    const std::string columns = CListCtrlEx::getFilterText();
    if (m_dateFilter == 0) {
        return columns;
    }
    char date[16];
    // Pads to the eight digits of yyyymmdd. The longest int takes 11 characters and the
    // terminator, so 16 bytes suffice.
    std::snprintf(date, sizeof date, "%08d", m_dateFilter);
    std::string text = util::getMessage(msg::kStudyDateFilter) + util::convertDate(date, true);
    if (!columns.empty()) {
        text += " / " + columns;
    }
    return text;
}

void StudyListCtrl::clearFilters() {
    m_dateFilter = 0;
    m_textFilter.clear();
    CListCtrlEx::clearFilters();
}

bool StudyListCtrl::isFixedColumn(int column) const {
    // An index outside the loaded columns counts as an ordinary column and is left to the base
    // class.
    if (column < 0 || column >= static_cast<int>(columns().size())) {
        return false;
    }
    const std::string_view key = columns()[column]->key;
    return key == kIndexKey || key == kUnifyKey;
}

void StudyListCtrl::sortByColumn(int column, bool single) {
    // The row number and the combined mark are made up while drawing, so a click on their headers
    // must not change the sort keys.
    if (isFixedColumn(column)) {
        return;
    }
    CListCtrlEx::sortByColumn(column, single);
}

void StudyListCtrl::drawCellText(gfx::Dc* dc, int row, int column, const gfx::Rect& cell) {
    if (!isFixedColumn(column)) {
        CListCtrlEx::drawCellText(dc, row, column, cell);
        return;
    }
    std::string text;
    if (std::string_view(columns()[column]->key) == kIndexKey) {
        // The number follows the position on screen, not the study: row 0 shows 1, and after a new
        // sort the numbers still run from the top.
        text = std::to_string(row + 1);
    } else if (const TreeItem* item = getItemData(row); item && studyOf(item)->getMergedStudies()) {
        text = util::getMessage(msg::kCombined);
    }
    if (text.empty()) {
        return;
    }
    gfx::Rect box = cell;
    box.right -= kFixedCellRightMargin;
    dc->drawText(text, box,
                 gfx::DT_RIGHT | gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_NOPREFIX |
                     gfx::DT_END_ELLIPSIS);
}

// Within a paint this is the moment paintEvent() stored; a colour asked for at another time reads
// the clock afresh.
StudyListCtrl::Moment StudyListCtrl::now() const {
    return m_paintMoment ? *m_paintMoment : m_clock();
}

gfx::ColorRef StudyListCtrl::getBackColor(const RowDrawInfo& row) const {
    // Until create() has built the conditions, the plain colours of the look are used.
    if (m_colorConditions) {
        return m_colorConditions->getBackColor(drawItemOf(row), now());
    }
    return m_look.backOf(row.item, (row.state & ODS_SELECTED) != 0);
}

gfx::ColorRef StudyListCtrl::getTextColor(const RowDrawInfo& row) const {
    if (m_colorConditions) {
        return m_colorConditions->getTextColor(drawItemOf(row), now());
    }
    return m_look.textOf((row.state & ODS_SELECTED) != 0);
}

void StudyListCtrl::keyPressEvent(QKeyEvent* event) {
    const StudyListKeyAction action = studyListKeyAction(event->key(), event->modifiers());
    switch (action.target) {
    case StudyListKeyAction::kParent:
        postListCommand(this, m_commandSink, action.command);
        break;
    case StudyListKeyAction::kMainWindow:
        m_owner.postMainCommand(action.command);
        break;
    case StudyListKeyAction::kSwallow:
        break;
    case StudyListKeyAction::kDefault:
        CListCtrlEx::keyPressEvent(event);
        return;
    }
    // Accepting the event, for a swallowed key too, stops Qt from offering it to the parent
    // widget. The default case returns earlier and leaves that decision to the base class.
    event->accept();
}

void StudyListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    CListCtrlEx::mouseDoubleClickEvent(event);
    postListCommand(this, m_commandSink, cmd::kShow);
}

void StudyListCtrl::paintEvent(QPaintEvent* event) {
    // One moment for the whole paint keeps rows from being judged by different days when midnight
    // passes between them. The reset afterwards keeps a stale moment from being used later.
    m_paintMoment = m_clock();
    CListCtrlEx::paintEvent(event);
    m_paintMoment.reset();
}
