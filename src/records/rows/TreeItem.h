#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/system/Prefetch.h"
#include "records/columns/ColumnStore.h"
#include "records/columns/ColumnText.h"

/// Record kinds that TreeItem::getKind answers.
enum RecordKind : int {
    kRecordLog = -1,
    kRecordPatient = 0,
    kRecordStudy = 1,
    kRecordSeries = 2,
    kRecordFat = 3,
    kRecordAttachment = 4,
};

/// How two values of a column are ordered; the column tables give one per column.
enum CompareType : int {
    kCompareText = 0,
    kCompareInteger = 1,
    kCompareDateTime = 2,
    kCompareDecimal = 3,
    kCompareAge = 4,
    kCompareName = 5,
};

/// One row of a list: a fixed number of text columns (and for a row under another, a link to it,
/// kept by the rows that have one: see getParent). Values are
/// kept as the texts that arrived and interpreted only when compared or derived. The texts live
/// in one store per row (ColumnStore), made at the first write and shared by a copy until one
/// side writes. A row may keep further texts of its own in the store after its columns (hidden
/// columns, which no list shows), so that they come with its store and cost no block of their own.
///
/// A row may also keep the hash of one column, its key column (a study's UID), made by every
/// write into that column: a lookup by the key then reads the row itself and its text only
/// where the hash is the one it looks for. Beside the hash it keeps where the store holds that
/// text (getKeyValue), so that the text is read without the store's table.
class TreeItem {
public:
    /// The key column of a row that keeps no key hash.
    static constexpr unsigned kNoKeyColumn = 0xFF;

    explicit TreeItem(unsigned columnCount, unsigned hiddenColumns = 0, unsigned keyColumn = kNoKeyColumn);
    virtual ~TreeItem() { releaseStore(); }
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    virtual int getKind() const = 0;
    /// Whether the column is hidden at the masking level (asked only for levels above 0, at
    /// which values are read unmasked); nothing is hidden here.
    virtual bool isMasked(int column, int level) const;
    /// Negative puts this row first, positive the other; the values are read unmasked.
    virtual int compare(const TreeItem& other, int compareType, int column, bool descending) const;

    /// The column's text, or "***" when it is masked at the level. No copy is made; the text
    /// stays valid until the column is written or the row ends (for a row that shares its texts
    /// with a copy, until the first write into either).
    ColumnText getValue(int column, int level = 0) const {
        return level > 0 && isMasked(column, level) ? ColumnText(maskedText()) : text(column);
    }
    /// getValue of the column, or of the fallback column when that text is empty.
    ColumnText getValueOr(int column, int fallback, int level = 0) const;
    /// The bytes copied into the row's store; the text may be one of the row's own columns.
    /// Inline: an empty field of a new row costs one look at the table, and a row writes its
    /// own store without a further call.
    void setValue(int column, std::string_view text) {
        if (text.empty() && isEmpty(column))
            return;
        if (m_store != nullptr && !m_store->isShared()) {
            m_store->write(static_cast<unsigned>(column), text);
            keepAloneMarkRight();
        } else {
            copyIntoColumn(column, text);
        }
        renewKeyHashOf(column);
    }
    void setValue(int column, const std::string& text) { setValue(column, std::string_view(text)); }
    void setValue(int column, const char* text) {
        setValue(column, text ? std::string_view(text) : std::string_view());
    }
    /// The text with every from byte made a to byte (a name with blanks for its carets),
    /// changed where it is copied.
    void setReplacingValue(int column, std::string_view text, char from, char to);
    /// first, the separator and second, put together in the column's own room (a date and a
    /// time shown as one value, without a text of their own first).
    void setJoinedValue(int column, std::string_view first, char separator, std::string_view second);
    /// Copies every column of this row from the same column of the other row (a row of the
    /// same width shares its store).
    void copyValues(const TreeItem& other);
    /// The column's text becomes the source column's, viewed where it lies rather than copied
    /// (a derived value that equals its source).
    void setValueSameAs(int column, int source) {
        if (m_store == nullptr || m_store->isShared())
            sameAsInNewStore(column, source);
        else if (!m_store->writeSameAs(static_cast<unsigned>(column), static_cast<unsigned>(source)))
            setValue(column, text(source));
        renewKeyHashOf(column);
    }
    /// setValue of a text that may be the source column's own text as it stands (a value shown
    /// as it was received): that one is viewed where it lies (setValueSameAs), any other copied.
    void setValueFrom(int column, std::string_view text, int source) {
        const ColumnText own = this->text(source);
        if (!text.empty() && text.data() == own.data() && text.size() == own.size())
            setValueSameAs(column, source);
        else
            setValue(column, text);
    }
    /// Room for the column's next text of at most maxLength bytes, to be made there and ended
    /// with endText before any other write into the row (ColumnStore::beginText). A row that
    /// shares its texts with a copy takes texts of its own here: read the texts the new one is
    /// made from after the call.
    [[gnu::always_inline]] char* beginText(int column, std::size_t maxLength) {
        // The room may be the key's present text: until endText, its hash is none.
        dropKeyHashOf(column);
        if (m_store == nullptr || m_store->isShared())
            return beginTextInNewStore(column, maxLength);
        char* const room = m_store->beginText(static_cast<unsigned>(column), maxLength);
        keepAloneMarkRight();
        return room;
    }
    /// Makes the row's texts its own where it shares them with a copy, so that views of them
    /// read now stay valid through the writes that follow (until their columns are written).
    void ownTexts() {
        if (m_store != nullptr && m_store->isShared())
            takeOwnStore();
    }
    /// The length bytes at text, begun with beginText for the column, become its text.
    [[gnu::always_inline]] void endText(int column, char* text, std::size_t length) {
        m_store->endText(static_cast<unsigned>(column), text, length);
        renewKeyHashOf(column);
    }
    /// Marks the column as made at its first read (deferredText): a value no caller needs
    /// before a list shows it is then made only for the rows that are shown. Any write into
    /// the column ends the mark.
    void deferValue(int column) {
        ColumnStore* replaced = nullptr;
        writableStore(replaced).defer(static_cast<unsigned>(column));
        ColumnStore::release(replaced);
        // A key made at its first read is hashed and read where a lookup asks for it.
        if (static_cast<unsigned>(column) == m_keyColumn) {
            m_keyHash = 0;
            m_keyPlace = 0;
        }
    }
    /// Whether the column is made at its first read (see deferValue).
    bool isDeferred(int column) const {
        return m_store != nullptr && m_store->isDeferred(static_cast<unsigned>(column));
    }
    /// Sizes the next row's store by this row's texts (ColumnStore::noteWritten): called once
    /// a row filled through beginText and endText is complete.
    void noteTextsWritten() const {
        if (m_store != nullptr)
            m_store->noteWritten();
    }

    /// Whether the count columns from first are all empty.
    bool columnsEmpty(int first, int count) const {
        return m_store == nullptr ||
               m_store->allEmpty(static_cast<unsigned>(first), static_cast<unsigned>(count));
    }
    /// Asks the processor for the column's text ahead of a read (a pass over many rows reads
    /// one column of each, and each read would otherwise wait for memory).
    /// The step before: asks for where the store keeps the column's text.
    void prefetchColumnPlace(int column) const {
        if (m_store != nullptr)
            m_store->prefetchPlace(static_cast<unsigned>(column));
    }
    void prefetchColumn(int column) const {
        if (m_store != nullptr)
            m_store->prefetch(static_cast<unsigned>(column));
    }
    /// Asks for the head of the row's store, which a copy of the row writes (it shares it).
    void prefetchStore() const { util::prefetch(m_store); }
    /// Asks for what the row's deletion reads of its store: nothing when it holds it alone.
    void prefetchStoreForRelease() const {
        if (storeAloneMark() == 0)
            prefetchStore();
    }

    /// The row this one is under (a series' study), or null. Rows that stand under another keep
    /// the link themselves: a study's first cache line, which its lookups and deletion read, has
    /// no room for a link it never has.
    virtual TreeItem* getParent() const { return nullptr; }
    unsigned getColumnCount() const { return m_columnCount; }
    /// The hash of the key column's text (records::hashKeyText), or zero for a row that keeps
    /// none or whose key column was never written.
    std::uint32_t getKeyHash() const { return m_keyHash; }
    /// The key column's text, as getValue reads it unmasked, for a row that keeps a key column:
    /// read where the row keeps its place, when it does, without the store's table.
    ColumnText getKeyValue() const {
        return m_keyPlace != 0 ? m_store->textAt(m_keyPlace) : text(m_keyColumn);
    }
    /// Asks for the key column's text ahead of getKeyValue: at once where the row keeps its place,
    /// else where the store's table keeps it (prefetchKeyValue then asks for the text).
    void prefetchKeyValuePlace() const {
        if (m_keyPlace != 0)
            m_store->prefetchAt(m_keyPlace);
        else
            prefetchColumnPlace(m_keyColumn);
    }
    /// The step after prefetchKeyValuePlace: nothing more where the row keeps the place.
    void prefetchKeyValue() const {
        if (m_keyPlace == 0)
            prefetchColumn(m_keyColumn);
    }
    /// The columns of the row's store: its columns and the hidden ones after them.
    unsigned getStoredColumnCount() const { return m_columnCount + m_hiddenColumns; }

    /// The text that stands for a masked value.
    static const std::string& maskedText();

    /// The comparison rules by compare type, for subclasses that override some of them.
    static int compareText(std::string_view a, std::string_view b, bool descending);
    static int compareInteger(std::string_view a, std::string_view b, bool descending);
    static int compareDateTime(std::string_view a, std::string_view b, bool descending);
    static int compareDecimal(std::string_view a, std::string_view b, bool descending);
    /// The compact form a date and time value orders by, empty for a blank or unreadable value.
    /// Sorting many rows converts each value once and orders the keys with compareDateTimeKeys,
    /// in the order compareDateTime gives the values.
    static std::string dateTimeSortKey(std::string_view displayText);
    static int compareDateTimeKeys(const std::string& keyA, const std::string& keyB, bool descending);
    /// -1, 0 or 1 for the unsigned byte order of two texts.
    static int compareBytes(std::string_view a, std::string_view b);

protected:
    /// The text of a column or of a hidden one (from getColumnCount on), never masked; a column
    /// marked with deferValue is made here (apart, so that the usual read stays a few
    /// instructions inline: merges and sorts read texts by the hundred thousand).
    ColumnText text(int column) const {
        if (m_store == nullptr)
            return ColumnText();
        const ColumnText stored = m_store->text(static_cast<unsigned>(column));
        if (stored.empty() && m_store->isDeferred(static_cast<unsigned>(column))) [[unlikely]]
            return madeText(column);
        return stored;
    }
    /// The text of a column marked with deferValue, made at its first read. It may be asked on
    /// several threads at once (a row is read, never written, by more than one), and stays
    /// valid as a stored text does. A row that marks none makes none.
    virtual ColumnText deferredText(int column) const;
    /// deferredText, called out of line from text.
    [[gnu::noinline, gnu::cold]] ColumnText madeText(int column) const;
    /// Told when the row's texts are replaced by a store of its own (a copy of those it shared),
    /// for a row that keeps something made from them. (Such a row tells itself when it takes
    /// another row's texts with copyValues.)
    virtual void textsReplaced() {}
    /// The row's texts, null before the first write: where a column's text is kept and how
    /// many texts were written over in their places (ColumnStore::placeOf, rewrites) tell
    /// whether it may have changed (a new store: see textsReplaced).
    const ColumnStore* texts() const { return m_store; }
    /// The store's ColumnStore::aloneMark while this row alone holds it, else zero (see
    /// m_storeAloneMark).
    std::uint8_t storeAloneMark() const { return m_storeAloneMark.load(std::memory_order_relaxed); }
    /// Where the row keeps its key column's text: the store's ColumnStore::firstBlockPlace of
    /// the key column, zero for a row that keeps none (see m_keyPlace).
    std::uint16_t keptKeyPlace() const { return m_keyPlace; }

private:
    /// Writing an empty text over an empty one changes nothing: such a write is skipped, which
    /// also keeps a store unmade or shared. (Many fields and derived columns are empty.)
    bool isEmpty(int column) const {
        return m_store == nullptr || m_store->holdsNothing(static_cast<unsigned>(column));
    }
    /// After a write into the column: the key's hash made again when it is the key column.
    void renewKeyHashOf(int column) {
        if (static_cast<unsigned>(column) == m_keyColumn)
            renewKeyHash();
    }
    void dropKeyHashOf(int column) {
        if (static_cast<unsigned>(column) == m_keyColumn)
            m_keyHash = 0;
    }
    void renewKeyHash();
    /// After the store or the key's place in it changed: the place made again from the store.
    void renewKeyPlace() {
        if (m_keyColumn != kNoKeyColumn)
            m_keyPlace = m_store != nullptr ? m_store->firstBlockPlace(m_keyColumn) : 0;
    }
    /// After a write into the store: one that outgrew its first block is no longer freed
    /// unread (ColumnStore::hasMoreBlocks).
    void keepAloneMarkRight() {
        if (m_store->hasMoreBlocks()) [[unlikely]]
            m_storeAloneMark.store(0, std::memory_order_relaxed);
    }
    /// Drops the row's hold on its store: without a read of the store when the row holds it
    /// alone (see m_storeAloneMark).
    void releaseStore() {
        if (const std::uint8_t mark = storeAloneMark())
            ColumnStore::releaseHeldAlone(m_store, mark);
        else
            ColumnStore::release(m_store);
    }
    /// The row's store for writing: made, or made its own when shared. A shared store left
    /// behind goes to replaced, for the caller to release after it has read any text of it.
    ColumnStore& writableStore(ColumnStore*& replaced);
    void copyIntoColumn(int column, std::string_view text);
    char* beginTextInNewStore(int column, std::size_t maxLength);
    void sameAsInNewStore(int column, int source);
    void takeOwnStore();

    // Narrow, so that the key's hash, its place and the store's mark fit beside them: a study's
    // lookup reads the row's first cache line, its store pointer, the hash and the place, and its
    // deletion that line alone.
    std::uint8_t m_columnCount;
    std::uint8_t m_hiddenColumns;
    std::uint8_t m_keyColumn;
    /// The store's ColumnStore::aloneMark while this row is its only holder (the row made it, or
    /// its own copy of it, and no copy of the row has shared it since), else zero: the row's
    /// deletion then frees the store without reading it. A copy from the row clears it, and
    /// copies may be made on several threads at once (a row is read by more than one).
    mutable std::atomic<std::uint8_t> m_storeAloneMark{0};
    std::uint32_t m_keyHash = 0;
    ColumnStore* m_store = nullptr;
    /// The store's ColumnStore::firstBlockPlace of the key column, whatever the store or the
    /// write: made again by every write into the key column, and wherever the row takes another
    /// store (made, its own copy, a copy's shared one, which brings the copy's place). Zero for a
    /// key column never written, made at its first read, or whose text lies past the first block.
    std::uint16_t m_keyPlace = 0;
};
