#include "records/rows/TreeItem.h"

#include "records/columns/ColumnChunkPool.h"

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
    const int order = aEmpty ? 1 : -1;
    return descending && util::isBlankSorting() ? -order : order;
}

int flip(int order, bool descending) {
    return descending ? -order : order;
}

double strictDouble(const std::string& text) {
    double value = 0.0;
    util::readWholeNumber(text, value);
    return value;
}

} // namespace

const std::string TreeItem::s_emptyText;

namespace {

/// Whether the view starts inside the text, so that writing the text would change it.
bool viewsInto(std::string_view part, const std::string& text) {
    return part.data() >= text.data() && part.data() <= text.data() + text.size();
}

} // namespace

TreeItem::TreeItem(unsigned columnCount, TreeItem* parent)
    : m_parent(parent), m_columnCount(columnCount), m_chunks(m_inlineChunks) {
    if (chunkCount() > kInlineChunks)
        m_chunks = new ColumnChunk*[chunkCount()]();
}

TreeItem::~TreeItem() {
    m_parent = nullptr;
    // Last chunk first: the pool hands back the last chunk returned, so the next record, which
    // fills its columns from the first, gets each chunk for the columns it held before, with
    // the room that suits their texts.
    for (unsigned i = chunkCount(); i-- > 0;)
        ColumnChunkPool::release(m_chunks[i]);
    if (m_chunks != m_inlineChunks)
        delete[] m_chunks;
}

bool TreeItem::isMasked(int, int) const {
    return false;
}

const std::string& TreeItem::maskedText() {
    static const std::string masked = "***";
    return masked;
}

const std::string& TreeItem::getValueOr(int column, int fallback, int level) const {
    const std::string& value = getValue(column, level);
    return value.empty() ? getValue(fallback, level) : value;
}

std::string& TreeItem::writableText(int column, ColumnChunk*& replaced) {
    ColumnChunk*& chunk = m_chunks[static_cast<unsigned>(column) / ColumnChunk::kWidth];
    if (chunk == nullptr) {
        chunk = ColumnChunkPool::take();
    } else if (chunk->isShared()) {
        replaced = chunk;
        chunk = ColumnChunkPool::copyOf(*replaced);
    }
    const unsigned slot = static_cast<unsigned>(column) % ColumnChunk::kWidth;
    chunk->written |= static_cast<std::uint16_t>(1u << slot);
    return chunk->texts[slot];
}

void TreeItem::setValue(int column, const std::string& text) {
    if (text.empty() && isEmpty(column))
        return;
    ColumnChunk* replaced = nullptr;
    std::string& target = writableText(column, replaced);
    if (&target != &text)
        target = text;
    ColumnChunkPool::release(replaced);
}

void TreeItem::setValue(int column, std::string&& text) {
    if (text.empty() && isEmpty(column))
        return;
    ColumnChunk* replaced = nullptr;
    writableText(column, replaced) = std::move(text);
    ColumnChunkPool::release(replaced);
}

void TreeItem::setValue(int column, const char* text) {
    if ((text == nullptr || *text == '\0') && isEmpty(column))
        return;
    ColumnChunk* replaced = nullptr;
    std::string& target = writableText(column, replaced);
    if (target.data() != text)
        target = text ? text : "";
    ColumnChunkPool::release(replaced);
}

void TreeItem::copyIntoColumn(int column, std::string_view text) {
    ColumnChunk* replaced = nullptr;
    std::string& target = writableText(column, replaced);
    // A stream's bytes lie outside the column: the plain append copies them without the overlap
    // handling of assign, which only a view of the column's own text needs.
    if (viewsInto(text, target)) {
        target.assign(text.data(), text.size());
    } else {
        target.clear();
        target.append(text.data(), text.size());
    }
    ColumnChunkPool::release(replaced);
}

void TreeItem::setJoinedValue(int column, std::string_view first, char separator, std::string_view second) {
    const std::string& current = text(column);
    if (viewsInto(first, current) || viewsInto(second, current)) {
        // A part read from the column itself is copied out before the column is written.
        std::string joined;
        joined.reserve(first.size() + 1 + second.size());
        joined.append(first).append(1, separator).append(second);
        setValue(column, std::move(joined));
        return;
    }
    ColumnChunk* replaced = nullptr;
    std::string& target = writableText(column, replaced);
    target.clear();
    target.append(first).append(1, separator).append(second);
    ColumnChunkPool::release(replaced);
}

void TreeItem::copyValues(const TreeItem& other) {
    if (other.m_columnCount != m_columnCount) {
        for (unsigned i = 0; i < m_columnCount; ++i)
            setValue(static_cast<int>(i),
                     i < other.m_columnCount ? other.text(static_cast<int>(i)) : s_emptyText);
        return;
    }
    for (unsigned i = 0; i < chunkCount(); ++i) {
        ColumnChunk* theirs = other.m_chunks[i];
        if (theirs == m_chunks[i])
            continue;
        if (theirs != nullptr)
            ColumnChunkPool::share(theirs);
        ColumnChunkPool::release(m_chunks[i]);
        m_chunks[i] = theirs;
    }
}

int TreeItem::compareBytes(const std::string& a, const std::string& b) {
    const int order = a.compare(b);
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
    return flip(compareBytes(util::zeroPad(a.c_str(), width), util::zeroPad(b.c_str(), width)), descending);
}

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
    const int order = x < y ? -1 : (x > y ? 1 : 0);
    return flip(order, descending);
}

int TreeItem::compare(const TreeItem& other, int compareType, int column, bool descending) const {
    const std::string& a = getValue(column, 0);
    const std::string& b = other.getValue(column, 0);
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
