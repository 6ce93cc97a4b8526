/*
 * Keeps a row's texts in a store that copies share until one of them writes, and orders rows by a
 * column. A write that finds no store, or a shared one, goes through writableStore, which leaves
 * the row with a store of its own; the caller writes and only then releases the shared store left
 * behind. The key column's hash and place are renewed along with its text. The comparisons settle
 * blanks first and apply the direction last, so that blanks can keep a rule of their own.
 */
#include "records/rows/TreeItem.h"

#include <cassert>
#include <limits>

#include "records/columns/KeyHash.h"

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
    // Blank a against "5" gives 1, so a goes last; descending with the option on turns it to -1
    // and a goes first.
    const int order = aEmpty ? 1 : -1;
    return descending && util::isBlankSorting() ? -order : order;
}

int flip(int order, bool descending) {
    return descending ? -order : order;
}

double strictDouble(std::string_view text) {
    double value = 0.0;
    util::readWholeNumber(text, value);
    return value;
}

/// compareBytes of the two texts, the shorter first padded with leading zeros to the other's
/// length.
int compareZeroPadded(std::string_view a, std::string_view b) {
    if (a.size() == b.size())
        return TreeItem::compareBytes(a, b);
    const bool aShorter = a.size() < b.size();
    const std::string_view shorter = aShorter ? a : b;
    const std::string_view longer = aShorter ? b : a;
    const std::size_t pad = longer.size() - shorter.size();
    // The order is the shorter text's against the longer's, turned round at the end when b is the
    // shorter. "7" against "12" meets '1' where its padding zero stands and gives -1; "007"
    // against "7" passes two zeros, then finds equal bytes and gives 0.
    int order = 0;
    for (std::size_t i = 0; i < pad && order == 0; ++i)
        order = longer[i] == '0' ? 0 : (static_cast<unsigned char>(longer[i]) > '0' ? -1 : 1);
    if (order == 0)
        order = TreeItem::compareBytes(shorter, longer.substr(pad));
    return aShorter ? order : -order;
}

} // namespace

static_assert(sizeof(void*) != 8 || sizeof(TreeItem) <= 32,
              "a row's own members take half a cache line: a study's first line, which its lookups and "
              "deletion read, holds the rest of what they read");

TreeItem::TreeItem(unsigned columnCount, unsigned hiddenColumns, unsigned keyColumn)
    : m_columnCount(static_cast<std::uint8_t>(columnCount)),
      m_hiddenColumns(static_cast<std::uint8_t>(hiddenColumns)),
      m_keyColumn(static_cast<std::uint8_t>(keyColumn)) {
    // The members are already narrowed here, so the parameters are checked: a count of 256 would
    // have been stored as 0.
    assert(columnCount <= std::numeric_limits<std::uint8_t>::max());
    assert(hiddenColumns <= std::numeric_limits<std::uint8_t>::max());
    assert(keyColumn == kNoKeyColumn || keyColumn < columnCount);
}

// Needs a row with a key column, which the callers check first: kNoKeyColumn would be read as
// column 255.
void TreeItem::renewKeyHash() {
    m_keyHash = records::hashKeyText(text(m_keyColumn));
    renewKeyPlace();
}

bool TreeItem::isMasked(int, int) const {
    return false;
}

const std::string& TreeItem::maskedText() {
    static const std::string masked = "***";
    return masked;
}

// A masked column reads as "***", which is not empty, so the fallback is used only for a column
// that is visible at the level.
ColumnText TreeItem::getValueOr(int column, int fallback, int level) const {
    const ColumnText value = getValue(column, level);
    return value.empty() ? getValue(fallback, level) : value;
}

// replaced is set only when a shared store is left behind. It is not released here because the
// text about to be written may lie in it.
ColumnStore& TreeItem::writableStore(ColumnStore*& replaced) {
    if (m_store == nullptr) {
        m_store = ColumnStore::createLike(getStoredColumnCount());
    } else if (m_store->isShared()) {
        replaced = m_store;
        m_store = replaced->privateCopy();
        textsReplaced();
    } else {
        // The store was already the row's own, so its mark and the key's place still hold.
        return *m_store;
    }
    m_storeAloneMark.store(m_store->aloneMark(), std::memory_order_relaxed);
    // A copy packs the texts anew (a copy of the whole block keeps their places).
    renewKeyPlace();
    return *m_store;
}

void TreeItem::copyIntoColumn(int column, std::string_view text) {
    ColumnStore* replaced = nullptr;
    writableStore(replaced).write(static_cast<unsigned>(column), text);
    // The mark was set before the write, which may have made the store outgrow its first block.
    keepAloneMarkRight();
    ColumnStore::release(replaced);
}

void TreeItem::setReplacingValue(int column, std::string_view text, char from, char to) {
    if (text.empty() && isEmpty(column))
        return;
    ColumnStore* replaced = nullptr;
    writableStore(replaced).writeReplacing(static_cast<unsigned>(column), text, from, to);
    keepAloneMarkRight();
    ColumnStore::release(replaced);
    renewKeyHashOf(column);
}

void TreeItem::setJoinedValue(int column, std::string_view first, char separator, std::string_view second) {
    ColumnStore* replaced = nullptr;
    writableStore(replaced).writeJoined(static_cast<unsigned>(column), first, separator, second);
    keepAloneMarkRight();
    ColumnStore::release(replaced);
    renewKeyHashOf(column);
}

// The key hash is left alone: the room holds no finished text until endText, which renews it.
char* TreeItem::beginTextInNewStore(int column, std::size_t maxLength) {
    ColumnStore* replaced = nullptr;
    char* const room = writableStore(replaced).beginText(static_cast<unsigned>(column), maxLength);
    keepAloneMarkRight();
    ColumnStore::release(replaced);
    return room;
}

void TreeItem::takeOwnStore() {
    ColumnStore* replaced = nullptr;
    writableStore(replaced);
    ColumnStore::release(replaced);
}

void TreeItem::sameAsInNewStore(int column, int source) {
    if (isEmpty(column) && isEmpty(source))
        return;
    ColumnStore* replaced = nullptr;
    const bool viewed =
        writableStore(replaced).writeSameAs(static_cast<unsigned>(column), static_cast<unsigned>(source));
    ColumnStore::release(replaced);
    // The row has its own store by now, so setValue writes straight into it, and the source text
    // read here is that of the new store.
    if (!viewed)
        setValue(column, text(source));
}

ColumnText TreeItem::deferredText(int) const {
    return ColumnText();
}

ColumnText TreeItem::madeText(int column) const {
    return deferredText(column);
}

void TreeItem::copyValues(const TreeItem& other) {
    // Rows of other widths copy the columns they have in common, not the hidden ones.
    if (other.m_columnCount != m_columnCount || other.m_hiddenColumns != m_hiddenColumns) {
        // Each column goes through setValue, so no store is shared. A row of 5 columns taking one
        // of 3 gets columns 0 to 2 and has 3 and 4 emptied.
        for (unsigned i = 0; i < m_columnCount; ++i)
            setValue(static_cast<int>(i),
                     i < other.m_columnCount ? other.text(static_cast<int>(i)) : ColumnText());
        return;
    }
    // Rows that already share a store, or a row copied onto itself, need no change of hold.
    if (other.m_store != m_store) {
        if (other.m_store != nullptr) {
            other.m_store->share();
            // With its mark left set, the other row's deletion would free the store unread while
            // this row still uses it.
            if (other.m_storeAloneMark.load(std::memory_order_relaxed) != 0)
                other.m_storeAloneMark.store(0, std::memory_order_relaxed);
        }
        // Comes before the mark is cleared, since releaseStore picks the way of release by the old
        // store's mark.
        releaseStore();
        m_storeAloneMark.store(0, std::memory_order_relaxed);
        m_store = other.m_store;
    }
    // The same texts: the same key hash and place, where both rows key the same column.
    if (m_keyColumn == other.m_keyColumn) {
        m_keyHash = other.m_keyHash;
        m_keyPlace = other.m_keyPlace;
    } else if (m_keyColumn != kNoKeyColumn) {
        // The other row's hash belongs to a different column, so this row's is made from the texts
        // just taken.
        renewKeyHash();
    }
}

int TreeItem::compareBytes(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int TreeItem::compareText(std::string_view a, std::string_view b, bool descending) {
    if (a.empty() || b.empty())
        return blankOrder(a.empty(), b.empty(), descending);
    return flip(compareBytes(a, b), descending);
}

int TreeItem::compareInteger(std::string_view a, std::string_view b, bool descending) {
    if (a.empty() || b.empty())
        return blankOrder(a.empty(), b.empty(), descending);
    // Digit strings of equal length order as numbers; no sign or number parsing takes place.
    return flip(compareZeroPadded(a, b), descending);
}

std::string TreeItem::dateTimeSortKey(std::string_view displayText) {
    return displayText.empty() ? std::string() : util::parseDisplayDateTime(displayText);
}

// Two rows without a key are equal, so a stable sort leaves them in their order. The keys order by
// bytes, and one that is the beginning of another goes first when ascending.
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

int TreeItem::compareDateTime(std::string_view a, std::string_view b, bool descending) {
    return compareDateTimeKeys(dateTimeSortKey(a), dateTimeSortKey(b), descending);
}

int TreeItem::compareDecimal(std::string_view a, std::string_view b, bool descending) {
    if (a.empty() || b.empty())
        return blankOrder(a.empty(), b.empty(), descending);
    const double x = strictDouble(a);
    const double y = strictDouble(b);
    // Compared by value and not by bytes, so "10" follows "9", and two spellings of one number are
    // equal.
    const int order = x < y ? -1 : (x > y ? 1 : 0);
    return flip(order, descending);
}

// Level 0 reads both values unmasked. The direction is handed on rather than applied to the
// result, because blanks and missing dates do not simply turn round with it. kCompareAge and
// kCompareName have no case here and order as text unless a subclass overrides this.
int TreeItem::compare(const TreeItem& other, int compareType, int column, bool descending) const {
    const ColumnText a = getValue(column, 0);
    const ColumnText b = other.getValue(column, 0);
    switch (compareType) {
    case kCompareInteger:
        return compareInteger(a, b, descending);
    case kCompareDateTime:
        return compareDateTime(a, b, descending);
    case kCompareDecimal:
        return compareDecimal(a, b, descending);
    default:
        return compareText(a, b, descending);
    }
}
