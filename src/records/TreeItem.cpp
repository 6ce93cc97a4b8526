/*
 * Keeps the column texts of one row and orders rows by them. The text array is taken from a pool
 * on construction and given back on destruction. Reads go through isMasked(), so a masked column
 * displays and sorts as the mask, while setters and copyValues() work on the stored texts.
 * compare() picks a comparison by kind; the results are -1, 0 or 1 with the direction already
 * applied, so a caller must not reverse them again.
 */
#include "records/TreeItem.h"

#include "records/ColumnArrayPool.h"

#include "core/text/Numbers.h"

#include "core/text/BlankSorting.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"

namespace {

/// Order of a pair in which at least one value is blank; blanks go last unless the
/// blank-sorting option lets them follow the direction.
int blankOrder(bool aEmpty, bool bEmpty, bool descending) {
    if (aEmpty && bEmpty)
        return 0;
    // Ascending, a blank goes last with or without the option. Descending with the option on, a
    // blank a yields -1 and goes first.
    const int order = aEmpty ? 1 : -1;
    return descending && util::isBlankSorting() ? -order : order;
}

int flip(int order, bool descending) {
    return descending ? -order : order;
}

double strictDouble(const std::string& text) {
    // This is the result whenever readWholeNumber() stores nothing.
    double value = 0.0;
    util::readWholeNumber(text, value);
    return value;
}

} // namespace

TreeItem::TreeItem(unsigned columnCount, TreeItem* parent)
    : m_parent(parent), m_columnCount(columnCount), m_columns(ColumnArrayPool::take(columnCount)) {}

TreeItem::~TreeItem() {
    m_parent = nullptr;
    // The count must be the one the array was taken with, so m_columnCount has to stay unchanged
    // during the row's life.
    ColumnArrayPool::give(m_columns, m_columnCount);
}

bool TreeItem::isMasked(int, int) const {
    return false;
}

const std::string& TreeItem::maskedText() {
    // Static, because getValue() returns a reference that must outlive the call.
    static const std::string masked = "***";
    return masked;
}

// The column is not range-checked here; it must be below the row's column count.
const std::string& TreeItem::getValue(int column, int level) const {
    return isMasked(column, level) ? maskedText() : m_columns[column];
}

// A masked column yields the mask, which is not empty, so the fallback is not consulted for it.
const std::string& TreeItem::getValueOr(int column, int fallback, int level) const {
    const std::string& value = getValue(column, level);
    return value.empty() ? getValue(fallback, level) : value;
}

void TreeItem::setValue(int column, const std::string& text) {
    if (&m_columns[column] != &text)
        m_columns[column] = text;
}

void TreeItem::setValue(int column, std::string&& text) {
    m_columns[column] = std::move(text);
}

void TreeItem::setValue(int column, const char* text) {
    // A pointer to the column's own buffer leaves it as it is; null stores an empty text.
    if (m_columns[column].data() != text)
        m_columns[column] = text ? text : "";
}

// The other row needs at least as many columns as this one. Its stored texts are copied, not their
// masked form.
void TreeItem::copyValues(const TreeItem& other) {
    for (unsigned i = 0; i < m_columnCount; ++i)
        m_columns[i] = other.m_columns[i];
}

int TreeItem::compareBytes(const std::string& a, const std::string& b) {
    const int order = a.compare(b);
    // std::string::compare() promises only a sign, so the result is reduced to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int TreeItem::compareText(const std::string& a, const std::string& b, bool descending) {
    if (a.empty() || b.empty())
        return blankOrder(a.empty(), b.empty(), descending);
    return flip(compareBytes(a, b), descending);
}

int TreeItem::compareInteger(const std::string& a, const std::string& b, bool descending) {
    if (a.empty() || b.empty())
        return blankOrder(a.empty(), b.empty(), descending);
    // Digit strings of equal length order as numbers; no sign or number parsing takes place.
    const int width = static_cast<int>(std::max(a.size(), b.size()));
    // Padding to the longer width makes "9" and "10" compare as "09" and "10"; as plain text "9"
    // would come last.
    return flip(compareBytes(util::zeroPad(a.c_str(), width), util::zeroPad(b.c_str(), width)), descending);
}

// Having the key apart lets a sort parse each row's text once and then call compareDateTimeKeys()
// for every pair.
std::string TreeItem::dateTimeSortKey(const std::string& displayText) {
    return displayText.empty() ? displayText : util::parseDisplayDateTime(displayText);
}

int TreeItem::compareDateTimeKeys(const std::string& keyA, const std::string& keyB, bool descending) {
    if (keyA.empty() && keyB.empty())
        return 0;
    // A row without a date always goes last, whatever the direction and the option.
    if (keyA.empty())
        return 1;
    if (keyB.empty())
        return -1;
    return flip(compareBytes(keyA, keyB), descending);
}

int TreeItem::compareDateTime(const std::string& a, const std::string& b, bool descending) {
    return compareDateTimeKeys(dateTimeSortKey(a), dateTimeSortKey(b), descending);
}

int TreeItem::compareDecimal(const std::string& a, const std::string& b, bool descending) {
    if (a.empty() || b.empty())
        return blankOrder(a.empty(), b.empty(), descending);
    const double x = strictDouble(a);
    const double y = strictDouble(b);
    // The numbers decide, not the texts, so "1.5" and "1.50" are equal.
    const int order = x < y ? -1 : (x > y ? 1 : 0);
    return flip(order, descending);
}

int TreeItem::compare(const TreeItem& other, int compareType, int column, bool descending) const {
    // Both texts are read at level 0, with masking applied to each row by its own rule.
    const std::string& a = getValue(column, 0);
    const std::string& b = other.getValue(column, 0);
    switch (compareType) {
    case kCompareInteger:
        return compareInteger(a, b, descending);
    case kCompareDateTime:
        return compareDateTime(a, b, descending);
    case kCompareDecimal:
        return compareDecimal(a, b, descending);
    // Kinds without a case of their own are compared as text.
    default:
        return compareText(a, b, descending);
    }
}
