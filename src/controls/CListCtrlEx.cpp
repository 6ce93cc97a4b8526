#include "controls/CListCtrlEx.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "controls/DialogUnits.h"
#include "controls/ListRowModel.h"
#include "controls/SortMarkHeader.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/SystemColors.h"
#include "platform/os/Utf8.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"
#include "records/rows/TreeItem.h"

namespace gfx = platform::gfx;

namespace {

// Images of a sort mark after the descending ones.
constexpr int kAscendingMarks = 5;
constexpr int kHeaderBitmapMargin = 2;
/// The column tables give widths in pixels of a font whose dialog base unit is this wide (the
/// 9-point Windows dialog font).
constexpr int kColumnTableBaseX = 6;
// A header title as the header control hands it out: a 256-character buffer with its end mark
// (the cut keeps whole characters).
constexpr std::size_t kMaxHeaderTitleBytes = 255;

std::string widthKey(const ColumnDef* column) {
    return std::string("colWidth:") + column->key;
}

QColor toQColor(gfx::ColorRef c) {
    return QColor(static_cast<int>(gfx::redOf(c)), static_cast<int>(gfx::greenOf(c)),
                  static_cast<int>(gfx::blueOf(c)));
}

} // namespace

CListCtrlEx::CListCtrlEx(const ColumnDef* columnTable, QWidget* parent)
    : QTableView(parent), m_columnTable(columnTable), m_model(new ListRowModel(*this)),
      m_header(new SortMarkHeader(this)) {
    setHorizontalHeader(m_header);
    // A column may be as narrow as the settings make it (the row number column is 20 wide).
    m_header->setMinimumSectionSize(0);
    m_header->setMarkOf([this](int column) { return sortMarkOf(column); });
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { headerClicked(column); });
    updateRowHeight();
}

CListCtrlEx::~CListCtrlEx() {
    // The view asks the model while it goes; the model asks this list.
    setModel(nullptr);
    delete m_model;
}

bool CListCtrlEx::create(QWidget* parent, const QRect& rect, int controlId, bool ownerDrawn,
                         bool multiSelect) {
    setParent(parent);
    setGeometry(rect);
    m_controlId = controlId;
    setSingleSelect(!multiSelect);
    setOwnerDraw(ownerDrawn);
    show();
    return true;
}

void CListCtrlEx::setSingleSelect(bool single) {
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void CListCtrlEx::setOwnerDraw(bool ownerDrawn) {
    m_ownerDrawn = ownerDrawn;
    setShowGrid(!ownerDrawn);
    updateRowHeight();
    viewport()->update();
}

void CListCtrlEx::setHeightPlus(int pixels) {
    m_extraHeight = pixels;
    updateRowHeight();
}

int CListCtrlEx::itemHeight() const {
    return std::abs(m_logFont.lfHeight) + 2 * m_extraHeight;
}

void CListCtrlEx::updateRowHeight() {
    m_logFont = platform::ui::toLogFont(font());
    const int height = m_ownerDrawn ? itemHeight() : fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
}

void CListCtrlEx::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateRowHeight();
    }
}

bool CListCtrlEx::setHeaderImageList(int bitmapId, int imageWidth, gfx::ColorRef maskColor) {
    return m_header->loadMarks(bitmapId, imageWidth, maskColor, kHeaderBitmapMargin);
}

// Columns and settings -----------------------------------------------------------------------

void CListCtrlEx::loadColumnEx(const IniFile& ini, const std::string& section) {
    std::vector<std::string> keys;
    ini.getKeyNames(keys, section, "");
    for (const std::string& key : keys) {
        m_headerTitles[key] = ini.getValue(section, key, "");
    }
}

void CListCtrlEx::loadColumns(const IniFile& ini, const std::string& section, const std::string& listKey,
                              const std::string& listDefault, const std::string& sortKey,
                              const std::string& sortDefault, const char* fixedName) {
    std::vector<std::string> fixed;
    if (fixedName && *fixedName) {
        fixed.emplace_back(fixedName);
    }
    loadColumns(ini, section, listKey, listDefault, sortKey, sortDefault, fixed);
}

void CListCtrlEx::loadColumns(const IniFile& ini, const std::string& section, const std::string& listKey,
                              const std::string& listDefault, const std::string& sortKey,
                              const std::string& sortDefault, const std::vector<std::string>& fixedNames) {
    const std::string sortText = ini.getValue(section, sortKey, sortDefault);
    const std::string columnText = ini.getValue(section, listKey, listDefault);
    setColumns(columnText, sortText, fixedNames);
}

std::string CListCtrlEx::afterDot(const std::string& name) {
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

const ColumnDef* CListCtrlEx::findColumn(const std::string& name) const {
    for (const ColumnDef* row = m_columnTable; row && row->key; ++row) {
        if (name == row->key) {
            return row;
        }
    }
    return nullptr;
}

void CListCtrlEx::setColumns(const std::string& columnText, const std::string& sortText,
                             const std::vector<std::string>& fixedNames) {
    m_sortKeys.clear();
    m_columns.clear();
    // A filter belongs to the column it was set on; kept, it would be read against another.
    m_filters.clear();
    m_fixedColumnCount = 0;

    std::vector<std::string> names;
    util::split(names, columnText, ",");
    std::vector<std::string> pieces;
    for (const std::string& fixed : fixedNames) {
        if (!fixed.empty()) {
            pieces.push_back(fixed);
        }
    }
    m_fixedColumnCount = static_cast<int>(pieces.size());
    pieces.insert(pieces.end(), names.begin(), names.end());
    for (const std::string& piece : pieces) {
        if (const ColumnDef* row = findColumn(afterDot(piece))) {
            m_columns.push_back(row);
        }
    }
    m_model->columnsChanged();
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        setColumnWidth(i, initialWidth(i));
    }

    m_sortable = m_sortOn = !sortText.empty();
    if (m_sortable) {
        std::vector<std::string> sortNames;
        util::split(sortNames, sortText, ",");
        for (std::string name : sortNames) {
            const bool descending = !name.empty() && name[0] == '-';
            name = afterDot(descending ? name.substr(1) : name);
            for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
                if (name == m_columns[i]->key) {
                    if (m_sortKeys.size() < kMaxSortKeys) {
                        m_sortKeys.push_back({i, descending});
                    }
                    break;
                }
            }
        }
    }
    updateSortMarks();
    sort();
}

/// A column's width before the user sizes it: the table's width scaled from the font it was
/// made for to the list's font, and never narrower than the title with its sort mark.
int CListCtrlEx::initialWidth(int column) const {
    const int scaled = m_columns[column]->width * DialogUnits(font()).baseX() / kColumnTableBaseX;
    const int margins = 2 * m_header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_header);
    const int title =
        QFontMetrics(m_header->font()).horizontalAdvance(QString::fromStdString(headerTitle(column)));
    return std::max(scaled, title + margins + m_header->markRoom());
}

int CListCtrlEx::columnWidth(int column) const {
    return m_header->sectionSize(column);
}

void CListCtrlEx::setColumnWidth(int column, int width) {
    if (column >= 0 && column < static_cast<int>(m_columns.size())) {
        m_header->resizeSection(column, width);
    }
}

void CListCtrlEx::widenToTexts(int column) {
    if (column < 0 || column >= static_cast<int>(m_columns.size())) {
        return;
    }
    const QFontMetrics metrics(m_ownerDrawn ? platform::ui::toQFont(m_logFont) : font());
    // The cell's margins as drawCellText leaves them.
    int widest = 0;
    for (int row = 0; row < getItemCount(); ++row) {
        widest =
            std::max(widest, metrics.horizontalAdvance(QString::fromStdString(getShownText(row, column))));
    }
    const int needed = widest + cellMargins(column);
    if (widest > 0 && needed > columnWidth(column)) {
        setColumnWidth(column, needed);
    }
}

void CListCtrlEx::loadColumnWidths(const IniFile& ini, const std::string& section) {
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        const int width = ini.getInt(section, widthKey(m_columns[i]), -1);
        if (width >= 0) {
            setColumnWidth(i, width);
        }
    }
}

void CListCtrlEx::saveColumnWidths(IniFile& ini, const std::string& section) const {
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        ini.setInt(section, widthKey(m_columns[i]), columnWidth(i));
    }
}

std::string CListCtrlEx::headerTitle(int column) const {
    if (column < 0 || column >= static_cast<int>(m_columns.size())) {
        return {};
    }
    const ColumnDef* def = m_columns[column];
    const auto custom = m_headerTitles.find(def->key);
    return custom != m_headerTitles.end() ? custom->second : def->title;
}

// Rows ---------------------------------------------------------------------------------------

bool CListCtrlEx::insertItem(int row, const std::string& text, TreeItem* item, int image) {
    if (isFilteredOut(item)) {
        return true;
    }
    m_model->insert(row, {item, text, image});
    return true;
}

bool CListCtrlEx::insertItem(int row, TreeItem* item, int image) {
    return insertItem(row, std::string(), item, image);
}

void CListCtrlEx::appendItems(const std::vector<TreeItem*>& items) {
    std::vector<ListRow> rows;
    rows.reserve(items.size());
    for (TreeItem* item : items) {
        if (!isFilteredOut(item)) {
            rows.push_back({item, std::string(), -1});
        }
    }
    m_model->append(std::move(rows));
}

bool CListCtrlEx::updateItem(int row, int image) {
    if (!getItemData(row)) {
        return false;
    }
    if (image >= 0) {
        m_model->setImage(row, image);
    }
    m_model->valuesChanged(row, row);
    return true;
}

bool CListCtrlEx::deleteItem(int row) {
    return m_model->remove(row);
}

void CListCtrlEx::deleteAllItems() {
    m_model->clear();
}

int CListCtrlEx::getItemCount() const {
    return m_model->rowCount();
}

TreeItem* CListCtrlEx::getItemData(int row) const {
    return row >= 0 && row < getItemCount() ? m_model->rows()[row].item : nullptr;
}

int CListCtrlEx::getItemImage(int row) const {
    return row >= 0 && row < getItemCount() ? m_model->rows()[row].image : -1;
}

std::string CListCtrlEx::getShownText(int row, int column) const {
    const std::string_view text = itemTextView(row, column);
    if (text.size() <= kMaxShownTextBytes)
        return std::string(text);
    std::size_t cut = kMaxShownTextBytes;
    // A UTF-8 continuation byte (10xxxxxx) is inside a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string CListCtrlEx::getItemText(int row, int column) const {
    return std::string(itemTextView(row, column));
}

std::string_view CListCtrlEx::itemTextView(int row, int column) const {
    if (row < 0 || row >= getItemCount() || column < 0 || column >= static_cast<int>(m_columns.size())) {
        return {};
    }
    const ListRow& line = m_model->rows()[row];
    const int recordColumn = m_columns[column]->column;
    if (recordColumn >= 0) {
        if (line.item && recordColumn < static_cast<int>(line.item->getColumnCount())) {
            return line.item->getValue(recordColumn, m_maskingLevel);
        }
        return {};
    }
    return column == 0 ? std::string_view(line.text) : std::string_view();
}

int CListCtrlEx::getColumnAt(int x) const {
    int right = -horizontalOffset();
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        right += columnWidth(i);
        if (right > x) {
            return i;
        }
    }
    return -1;
}

std::vector<int> CListCtrlEx::getSelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CListCtrlEx::setMaskingLevel(int level) {
    m_maskingLevel = level;
    m_model->valuesChanged(0, getItemCount() - 1);
}

// Sorting ------------------------------------------------------------------------------------

void CListCtrlEx::enableSort(bool on, bool sortNow) {
    if (on == m_sortOn) {
        return;
    }
    m_sortOn = on;
    updateSortMarks();
    if (m_sortable && m_sortOn && sortNow) {
        sort();
    }
}

void CListCtrlEx::clearSortKeys() {
    m_sortKeys.clear();
    updateSortMarks();
}

void CListCtrlEx::allowSorting() {
    m_sortable = true;
    m_sortOn = true;
    updateSortMarks();
}

int CListCtrlEx::compareItems(const TreeItem* a, const TreeItem* b) const {
    for (const SortKey& key : m_sortKeys) {
        if (key.column < 0 || key.column >= static_cast<int>(m_columns.size())) {
            continue;
        }
        const ColumnDef* def = m_columns[key.column];
        // A column the list draws itself has no value to order by.
        if (def->column < 0) {
            continue;
        }
        if (const int order = a->compare(*b, def->compareType, def->column, key.descending)) {
            return order;
        }
    }
    return 0;
}

void CListCtrlEx::sort() {
    if (!m_sortable || !m_sortOn || m_sortKeys.empty() || getItemCount() < 2) {
        return;
    }
    // Each key as the sort applies it; a date and time column is converted from its display
    // form once per row, not at every comparison.
    struct Plan {
        const ColumnDef* def;
        bool descending;
        std::vector<std::string> dateKeys;
    };
    const std::vector<ListRow>& rows = m_model->rows();
    std::vector<Plan> plans;
    for (const SortKey& key : m_sortKeys) {
        if (key.column < 0 || key.column >= static_cast<int>(m_columns.size()) ||
            m_columns[key.column]->column < 0) {
            continue;
        }
        Plan plan{m_columns[key.column], key.descending, {}};
        if (plan.def->compareType == kCompareDateTime) {
            plan.dateKeys.reserve(rows.size());
            for (const ListRow& row : rows) {
                plan.dateKeys.push_back(TreeItem::dateTimeSortKey(row.item->getValue(plan.def->column)));
            }
        }
        plans.push_back(std::move(plan));
    }
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Plan& plan : plans) {
            const int result =
                plan.dateKeys.empty()
                    ? rows[a].item->compare(*rows[b].item, plan.def->compareType, plan.def->column,
                                            plan.descending)
                    : TreeItem::compareDateTimeKeys(plan.dateKeys[a], plan.dateKeys[b], plan.descending);
            if (result != 0) {
                return result < 0;
            }
        }
        return false;
    });
    m_model->reorder(order);
}

bool CListCtrlEx::shiftDown() const {
    return ((QGuiApplication::keyboardModifiers() | m_header->clickModifiers()) & Qt::ShiftModifier) != 0;
}

void CListCtrlEx::headerClicked(int column) {
    sortByColumn(column, true);
}

void CListCtrlEx::sortByColumn(int column, bool single) {
    if (!m_sortable || !m_sortOn || column < 0) {
        return;
    }
    const auto existing = std::find_if(m_sortKeys.begin(), m_sortKeys.end(),
                                       [column](const SortKey& k) { return k.column == column; });
    if (single && !shiftDown()) {
        if (!m_sortKeys.empty() && m_sortKeys.front().column == column) {
            m_sortKeys.front().descending = !m_sortKeys.front().descending;
        } else {
            m_sortKeys.assign(1, {column, false});
        }
    } else if (existing != m_sortKeys.end()) {
        existing->descending = !existing->descending;
    } else if (m_sortKeys.size() < kMaxSortKeys) {
        m_sortKeys.push_back({column, false});
    }
    updateSortMarks();
    sort();
}

int CListCtrlEx::sortMarkOf(int column) const {
    if (!m_sortable || !m_sortOn) {
        return -1;
    }
    for (int p = 0; p < static_cast<int>(m_sortKeys.size()); ++p) {
        if (m_sortKeys[p].column == column) {
            return m_sortKeys[p].descending ? p : p + kAscendingMarks;
        }
    }
    return -1;
}

void CListCtrlEx::updateSortMarks() {
    m_header->viewport()->update();
}

// Filters ------------------------------------------------------------------------------------

void CListCtrlEx::setFilter(int column, const std::string& text) {
    if (m_filters.empty()) {
        m_filters.assign(m_columns.size(), std::string());
    }
    if (column >= 0 && column < static_cast<int>(m_filters.size())) {
        m_filters[column] = text;
    }
}

bool CListCtrlEx::isFilteredOut(const TreeItem* item) const {
    const std::size_t count = std::min(m_filters.size(), m_columns.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (m_filters[i].empty()) {
            continue;
        }
        const int column = m_columns[i]->column;
        const bool hasValue = item && column >= 0 && column < static_cast<int>(item->getColumnCount());
        if (!hasValue || item->getValue(column, 0) != m_filters[i]) {
            return true;
        }
    }
    return false;
}

std::string CListCtrlEx::getFilterText() const {
    std::string text;
    for (std::size_t i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i].empty()) {
            continue;
        }
        if (!text.empty()) {
            text += " / ";
        }
        const std::string title = headerTitle(static_cast<int>(i));
        text += title.substr(0, platform::utf8CutPosition(title, kMaxHeaderTitleBytes)) + "=" + m_filters[i];
    }
    return text;
}

void CListCtrlEx::clearFilters() {
    m_filters.clear();
}

// Painting -----------------------------------------------------------------------------------

gfx::ColorRef CListCtrlEx::getBackColor(const RowDrawInfo& row) const {
    return gfx::sysColor((row.state & ODS_SELECTED) ? gfx::COLOR_HIGHLIGHT : gfx::COLOR_WINDOW);
}

gfx::ColorRef CListCtrlEx::getTextColor(const RowDrawInfo& row) const {
    return gfx::sysColor((row.state & ODS_SELECTED) ? gfx::COLOR_HIGHLIGHTTEXT : gfx::COLOR_WINDOWTEXT);
}

void CListCtrlEx::drawRowDecoration(gfx::Dc*, const RowDrawInfo&, const gfx::Rect&) {}

void CListCtrlEx::drawCellText(gfx::Dc* dc, int row, int column, const gfx::Rect& cell) {
    gfx::Rect box = cell;
    unsigned format = gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_NOPREFIX | gfx::DT_END_ELLIPSIS;
    switch (m_columns[column]->align) {
    case kAlignRight:
        box.right -= 2;
        format |= gfx::DT_RIGHT;
        break;
    case kAlignCentre:
        box.left += 2;
        box.right -= 2;
        format |= gfx::DT_CENTER;
        break;
    default:
        box.left += 2;
        break;
    }
    dc->drawText(getShownText(row, column), box, format);
}

int CListCtrlEx::cellMargins(int column) const {
    // As drawCellText leaves them: 2 pixels on the aligned side, on both when centred.
    return m_columns[column]->align == kAlignCentre ? 4 : 2;
}

std::vector<platform::ui::DrawnText> CListCtrlEx::drawnTexts() const {
    std::vector<platform::ui::DrawnText> texts;
    const QFontMetrics metrics(m_ownerDrawn ? platform::ui::toQFont(m_logFont) : font());
    const QRect shown = viewport()->rect();
    const int first = rowAt(shown.top());
    const int last = rowAt(shown.bottom()) < 0 ? getItemCount() - 1 : rowAt(shown.bottom());
    for (int column = 0; first >= 0 && column < static_cast<int>(m_columns.size()); ++column) {
        const int left = columnViewportPosition(column);
        if (m_columns[column]->compareType != kCompareDateTime || isColumnHidden(column) ||
            left > shown.right() || left + columnWidth(column) < 0)
            continue;
        const int margins = cellMargins(column);
        for (int row = first; row <= last; ++row) {
            const QString text = QString::fromStdString(getShownText(row, column));
            texts.push_back(
                {text, metrics.horizontalAdvance(text),
                 QRect(left, rowViewportPosition(row), columnWidth(column) - margins, rowHeight(row))});
        }
    }
    return texts;
}

bool CListCtrlEx::drawItem(int row) {
    if (m_columns.empty() || row < 0 || row >= getItemCount()) {
        return false;
    }
    const int left = -horizontalOffset();
    int rowWidth = 0;
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        rowWidth += columnWidth(i);
    }
    const int width = std::min(viewport()->width(), rowWidth);
    const int height = rowHeight(row);
    if (width <= 0 || height <= 0) {
        return false;
    }
    m_surface.create(width, height);
    gfx::Dc* dc = m_surface.getDC();
    if (!dc) {
        return false;
    }
    RowDrawInfo info{row, 0, {left, 0, left + rowWidth, height}, getItemData(row)};
    if (selectionModel()->isRowSelected(row, QModelIndex())) {
        info.state |= ODS_SELECTED;
    }
    if (hasFocus() && currentIndex().row() == row) {
        info.state |= ODS_FOCUS;
    }
    const gfx::ColorRef back = getBackColor(info);
    const gfx::LOGFONT current = dc->font();
    if (std::memcmp(&current, &m_logFont, sizeof m_logFont) != 0) {
        dc->setFont(m_logFont);
    }
    dc->setTextColor(getTextColor(info));
    dc->setBkColor(back);
    // The surface is filled with the background first, so text needs no box of its own.
    dc->setBkMode(gfx::TRANSPARENT);
    dc->fillRect({0, 0, width, height}, back);
    int x = left;
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        const int right = x + columnWidth(i);
        if (right > 0) {
            drawCellText(dc, row, i, {x, 0, right, height});
            if (right > width) {
                break;
            }
        }
        x = right;
    }
    drawRowDecoration(dc, info, info.rect);
    dc->flush();
    return true;
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    if (!m_ownerDrawn) {
        QTableView::paintEvent(event);
        return;
    }
    paintOwnerDrawn(event);
}

void CListCtrlEx::paintOwnerDrawn(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, toQColor(m_backgroundColor.value_or(gfx::sysColor(gfx::COLOR_WINDOW))));
    const int first = rowAt(area.top());
    if (first < 0) {
        return;
    }
    int last = rowAt(area.bottom());
    if (last < 0) {
        last = getItemCount() - 1;
    }
    for (int row = first; row <= last; ++row) {
        if (drawItem(row)) {
            painter.drawImage(0, rowViewportPosition(row), platform::ui::wrapBitmap(m_surface.bitmap()));
        }
    }
}
