#include "lists/StudyListCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "core/desktop/FontDescription.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "lists/StudyCommands.h"
#include "lists/StudyListHost.h"
#include "lists/StudyListKeys.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/Fonts.h"
#include "records/conditions/StudyColorConditionList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kMsgCombined = 1247;
constexpr int kMsgDefaultListFont = 1828;
constexpr int kMsgStudyDateFilter = 2897;

constexpr char kSearchSection[] = "SEARCH";
constexpr char kListSection[] = "STUDYLIST";
constexpr char kTitleSection[] = "STUDYLIST_EX";
constexpr char kColorBase[] = "LISTCOLOR";
constexpr char kDefaultColumns[] =
    "PATIENT_ID,VIEW_NAME,SEX,BIRTHDAY,AGE,STUDY_DATETIME,IMAGE_COUNT,MODALITY,BUI";
constexpr char kDefaultSort[] = "PATIENT_ID,STUDY_DATETIME";
constexpr char kIndexKey[] = "Index";
constexpr char kUnifyKey[] = "Unify";
constexpr int kDefaultHeightPlus = 2;
constexpr int kSortMarkBitmap = 147;
constexpr int kSortMarkWidth = 12;
constexpr int kFixedCellRightMargin = 4;
constexpr int kMaxColorPart = 255;

const StudyInfo* studyOf(const TreeItem* item) {
    return static_cast<const StudyInfo*>(item);
}

gfx::DRAWITEMSTRUCT drawItemOf(const RowDrawInfo& row) {
    gfx::DRAWITEMSTRUCT item;
    item.itemID = static_cast<std::uint32_t>(row.item);
    item.itemState = (row.state & ODS_SELECTED) ? gfx::ODS_SELECTED : 0;
    item.itemData = reinterpret_cast<std::uintptr_t>(studyOf(row.data));
    return item;
}

/// A colour text of the form r,g,b whose parts are whole numbers, one of them above 255.
bool hasPartAboveRange(const std::string& text) {
    std::vector<std::string> parts;
    util::split(parts, text, ",");
    if (parts.size() != 3) {
        return false;
    }
    bool above = false;
    for (std::string part : parts) {
        part = util::trim(part);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        above = above || part.size() > 3 || std::stoi(part) > kMaxColorPart;
    }
    return above;
}

} // namespace

StudyListCtrl::StudyListCtrl(StudyListHost& owner, QWidget* parent)
    : CListCtrlEx(StudyInfo::getColumnTable(), parent), m_owner(owner), m_textColor(gfx::makeRgb(0, 0, 0)),
      m_selectedTextColor(gfx::makeRgb(255, 255, 255)), m_backColor(gfx::makeRgb(255, 255, 255)),
      m_oddBackColor(gfx::makeRgb(230, 230, 230)), m_selectedBackColor(gfx::makeRgb(10, 36, 100)),
      m_clock(&StudyColorCondition::localNow) {}

StudyListCtrl::~StudyListCtrl() {
    if (m_created) {
        saveColumnWidths(m_owner.previousValueIni(), kListSection);
    }
}

gfx::ColorRef StudyListCtrl::readColor(const IniFile& ini, const char* key, gfx::ColorRef def) const {
    const std::string text = ini.getString(kSearchSection, key, "");
    if (hasPartAboveRange(text)) {
        if (LogWriter* log = m_owner.logger()) {
            log->write(LOG_WARNING, std::string("List colour out of range, default used: ") + kSearchSection +
                                        " " + key + "=" + text);
        }
        return def;
    }
    return ini.getColor(kSearchSection, key, def);
}

void StudyListCtrl::applyFont(const IniFile& user) {
    Font made{};
    const std::string description =
        user.getString(kSearchSection, "STUDYLISTFONT", util::getMessage(kMsgDefaultListFont));
    if (createFont(made, description)) {
        setFont(platform::ui::toQFont(made.logFont));
    }
}

bool StudyListCtrl::create(QWidget* parent, const QRect& rect, int controlId) {
    IniFile& user = m_owner.userIni();
    IniFile& common = m_owner.commonIni();
    setHeightPlus(user.getInt(kSearchSection, "STUDYLIST_HEIGHTPLUS", kDefaultHeightPlus));
    if (!CListCtrlEx::create(parent, rect, controlId, true, true)) {
        return false;
    }
    applyFont(user);

    m_textColor = readColor(user, "LISTCOLOR:TEXT", gfx::makeRgb(0, 0, 0));
    m_selectedTextColor = readColor(user, "LISTCOLOR:TEXTSEL", gfx::makeRgb(255, 255, 255));
    m_backColor = readColor(user, "LISTCOLOR:BACK", gfx::makeRgb(255, 255, 255));
    m_oddBackColor = readColor(user, "LISTCOLOR:BACKODD", gfx::makeRgb(230, 230, 230));
    m_selectedBackColor = readColor(user, "LISTCOLOR:BACKSEL", gfx::makeRgb(10, 36, 100));
    setBackgroundColor(m_backColor);

    setHeaderImageList(kSortMarkBitmap, kSortMarkWidth, gfx::makeRgb(192, 192, 192));
    loadColumnEx(common, kTitleSection);
    const IniFile& columnSource = user.getBool(kSearchSection, "USER_STUDYLIST", false) ? user : common;
    std::vector<std::string> fixed{std::string("Study.") + kIndexKey};
    if (common.getBool("STUDY_UNIFY", "USE", false)) {
        fixed.push_back(std::string("Study.") + kUnifyKey);
    }
    loadColumns(columnSource, kListSection, "LIST", kDefaultColumns, "SORT", kDefaultSort, fixed);
    loadColumnWidths(m_owner.previousValueIni(), kListSection);

    m_colorConditions = std::make_unique<StudyColorConditionList>();
    m_colorConditions->loadIni(false, user, kColorBase, kMaxColorConditions);
    // The list's own reading wins for a colour out of range: the default, with its warning.
    m_colorConditions->text = m_textColor;
    m_colorConditions->textSelected = m_selectedTextColor;
    m_colorConditions->back = m_backColor;
    m_colorConditions->backOdd = m_oddBackColor;
    m_colorConditions->backSelected = m_selectedBackColor;
    m_created = true;
    return true;
}

void StudyListCtrl::reload() {
    setUpdatesEnabled(false);
    deleteAllItems();
    const bool keepOrder = m_owner.keepListOrder();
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
        const std::string& value = item.getValue(column, 0);
        if (value.size() >= wanted.size() && std::string_view(value).find(wanted) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool StudyListCtrl::isFilteredOut(const TreeItem* item) const {
    if (CListCtrlEx::isFilteredOut(item)) {
        return true;
    }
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
    std::snprintf(date, sizeof date, "%08d", m_dateFilter);
    std::string text = util::getMessage(kMsgStudyDateFilter) + util::convertDate(date, true);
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
    if (column < 0 || column >= static_cast<int>(columns().size())) {
        return false;
    }
    const std::string_view key = columns()[column]->key;
    return key == kIndexKey || key == kUnifyKey;
}

void StudyListCtrl::sortByColumn(int column, bool single) {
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
        text = std::to_string(row + 1);
    } else if (const TreeItem* item = getItemData(row); item && studyOf(item)->getMergedStudies()) {
        text = util::getMessage(kMsgCombined);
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

StudyListCtrl::Moment StudyListCtrl::now() const {
    return m_paintMoment ? *m_paintMoment : m_clock();
}

gfx::ColorRef StudyListCtrl::getBackColor(const RowDrawInfo& row) const {
    if (m_colorConditions) {
        return m_colorConditions->getBackColor(drawItemOf(row), now());
    }
    if (row.state & ODS_SELECTED) {
        return m_selectedBackColor;
    }
    return (row.item & 1) != 0 ? m_oddBackColor : m_backColor;
}

gfx::ColorRef StudyListCtrl::getTextColor(const RowDrawInfo& row) const {
    if (m_colorConditions) {
        return m_colorConditions->getTextColor(drawItemOf(row), now());
    }
    return (row.state & ODS_SELECTED) ? m_selectedTextColor : m_textColor;
}

void StudyListCtrl::postToParent(int command) {
    if (!m_commandSink) {
        return;
    }
    QTimer::singleShot(0, this, [this, command] {
        if (m_commandSink) {
            m_commandSink(command);
        }
    });
}

void StudyListCtrl::keyPressEvent(QKeyEvent* event) {
    const StudyListKeyAction action = studyListKeyAction(event->key(), event->modifiers());
    switch (action.target) {
    case StudyListKeyAction::kParent:
        postToParent(action.command);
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
    event->accept();
}

void StudyListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    CListCtrlEx::mouseDoubleClickEvent(event);
    postToParent(studycmd::kShow);
}

void StudyListCtrl::paintEvent(QPaintEvent* event) {
    m_paintMoment = m_clock();
    CListCtrlEx::paintEvent(event);
    m_paintMoment.reset();
}
