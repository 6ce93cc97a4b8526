#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "core/system/Prefetch.h"
#include "records/columns/ColumnText.h"

/// The column texts of one record in as few blocks as it needs: a table of one position per
/// column and the texts themselves, each behind its length and room and followed by a zero byte.
///
/// A text never moves while the store lives: a new text that fits the room of the column's
/// former one takes its place (an empty one too, keeping the room), any other goes after the
/// last one with twice the room, in a further block when the current one is full. So a view
/// of a column stays valid until that column is written, a write may read its bytes from any
/// column of the same store, and a column written again and again leaves little behind.
///
/// A copy of a record shares its store (counted, so that records and their copies may end on
/// different threads); a record writes only into a store it holds alone, see privateCopy.
///
/// A column may also be marked as made by its record at its first read (defer): the store then
/// keeps no text for it and reads it as empty, and the record makes it where it is asked
/// (TreeItem::text). Any write into such a column ends the mark; a copy keeps it.
class ColumnStore {
public:
    /// A store for the columns, all empty, with room for about textBytes of texts in its first
    /// block (a hint; the store grows as needed).
    static ColumnStore* create(unsigned columnCount, std::size_t textBytes);
    /// A store whose first block holds what this thread's last written store of the same width
    /// held, and an eighth more: records of one answer are filled one after another and are
    /// alike, so most fit their first block, and one long record sizes only the next one.
    static ColumnStore* createLike(unsigned columnCount);
    /// One more holder.
    void share() { m_sharers.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one holder; the last one frees the store. Null is ignored.
    static void release(ColumnStore* store);
    /// What a holder keeps to free the store without reading it while it alone holds it
    /// (releaseHeldAlone): not zero for a store of one block, the same while it has no other;
    /// zero for a store that must be released (release), one with further blocks among them.
    std::uint8_t aloneMark() const;
    /// Whether the texts outgrew the store's first block: its holder then gives up the mark of
    /// aloneMark, so that the further blocks go when the store does, not when its memory is
    /// taken again (a pool of such stores would keep their blocks unbounded).
    bool hasMoreBlocks() const { return m_blockCount != 1; }
    /// release by the only holder, with the store's aloneMark: the store, of one block, goes
    /// to its thread's pool, none of its lines read or written (a search frees its records by
    /// the thousand, and each store's head would be one more miss).
    static void releaseHeldAlone(ColumnStore* store, std::uint8_t mark);
    bool isShared() const { return m_sharers.load(std::memory_order_acquire) != 1; }
    /// A store of the same texts for one holder alone, the texts packed one after another.
    ColumnStore* privateCopy() const;

    unsigned columnCount() const { return m_columnCount; }
    /// The column's text; empty for a column its record makes at its first read.
    ColumnText text(unsigned column) const {
        const std::uint32_t position = positions()[column];
        return position <= kDeferred ? ColumnText() : entryText(entryAt(position));
    }
    /// Whether the record makes the column's text at its first read (see defer).
    bool isDeferred(unsigned column) const { return positions()[column] == kDeferred; }
    /// Marks the column as made by its record at its first read: whatever text it held is no
    /// longer its own (the bytes stay, for views of them). Only for a store held alone.
    void defer(unsigned column) { positions()[column] = kDeferred; }
    /// Where the column's text is kept: a write into the column that does not take the place
    /// of its present text (see rewrites) gives it a new one, never one it had before.
    std::uint32_t placeOf(unsigned column) const { return positions()[column]; }
    /// placeOf of a column whose text lies in the first block, where its place fits 16 bits, else
    /// zero (an empty column, one made at its first read, a text in a further block): a holder
    /// that keeps it reads the text with textAt, without the table (a merge reads one column of
    /// every record of a search, and each line read counts).
    std::uint16_t firstBlockPlace(unsigned column) const {
        const std::uint32_t position = positions()[column];
        // A place in a further block has its block in the top bits: far above 16 bits.
        return position > kDeferred && position <= std::numeric_limits<std::uint16_t>::max()
                   ? static_cast<std::uint16_t>(position)
                   : 0;
    }
    /// The text at a place firstBlockPlace gave, while the column keeps it (until the column is
    /// written); its bytes as the column's own text.
    ColumnText textAt(std::uint16_t place) const { return entryText(entryInFirstBlock(place)); }
    /// Asks for the text at a place firstBlockPlace gave ahead of textAt (see prefetch).
    void prefetchAt(std::uint16_t place) const {
        const char* entry = entryInFirstBlock(place);
        util::prefetch(entry);
        util::prefetch(entry + kPrefetchBytes - 1);
    }
    /// How many texts were written over in their places: with placeOf, whether a column may
    /// have changed since (something made from a text is made again after either changed).
    std::uint32_t rewrites() const { return m_rewrites; }
    /// Whether writing an empty text into the column changes nothing: it holds no text, and is
    /// not made at its first read either.
    bool holdsNothing(unsigned column) const {
        const std::uint32_t position = positions()[column];
        return position == kEmpty || (position != kDeferred && entryText(entryAt(position)).empty());
    }
    /// Whether the count columns from first hold no text (a run of empty fields into a new
    /// record then changes nothing). A column made at its first read counts as holding one.
    bool allEmpty(unsigned first, unsigned count) const {
        const std::uint32_t* table = positions() + first;
        std::uint32_t any = 0;
        for (unsigned i = 0; i < count; ++i)
            any |= table[i];
        return any == kEmpty;
    }
    /// Asks for the column's place in the table, the step before prefetch can find the text.
    void prefetchPlace(unsigned column) const { util::prefetch(positions() + column); }
    /// Asks for the column's text ahead of a read; its place is read now. A text of a few dozen
    /// bytes (a UID) often runs on into the next cache line: that one is asked for too.
    void prefetch(unsigned column) const {
        if (const std::uint32_t position = positions()[column]; position > kDeferred) {
            const char* entry = entryAt(position);
            util::prefetch(entry);
            util::prefetch(entry + kPrefetchBytes - 1);
        }
    }
    /// Sets the column to the bytes; an empty text empties it. Only for a store held alone.
    void write(unsigned column, std::string_view text);
    /// Sets the column to the bytes with every from byte made a to byte.
    void writeReplacing(unsigned column, std::string_view text, char from, char to);
    /// Sets the column to first, the separator and second, put together in place.
    void writeJoined(unsigned column, std::string_view first, char separator, std::string_view second);
    /// Sets the column to the text of the source column without a copy of its bytes: both
    /// columns then view one text (a derived value that is its source as it stands), and a
    /// later write into either gives that one a text of its own. False, nothing changed, when
    /// the source is made by its record at its first read: the caller then writes its text.
    bool writeSameAs(unsigned column, unsigned source) {
        std::uint32_t* table = positions();
        if (table[source] <= kDeferred || column == source)
            return emptyUnlessSame(column, source);
        markViewedByOthers(entryOf(source));
        table[column] = table[source];
        return true;
    }

    /// Room for the column's next text of at most maxLength bytes, for a caller that makes the
    /// text where it is kept (a formatter, a copy with a check on the way) instead of in a
    /// buffer of its own first. The caller writes the bytes, then ends the text with endText
    /// before any other write into the store; a text begun and not ended changes nothing but,
    /// where the room was the column's present text, those bytes. The room is the present
    /// text's when that suffices and no other column views it, else a new entry's.
    [[gnu::always_inline]] char* beginText(unsigned column, std::size_t maxLength) {
        char* const entry = entryOf(column);
        if (entry != nullptr && fitsInPlace(entry, maxLength)) {
            m_begunRoom = kBegunInPlace;
            ++m_rewrites;
            return entry + sizeof(EntryHead);
        }
        const std::size_t bytes = entryBytes(maxLength);
        if (m_used + bytes > m_capacity || m_used > kOffsetMask)
            addBlock(bytes);
        // A column's first text takes its exact room; one written again keeps all it was given,
        // so that the next text of such a length takes its place. (Past addBlock the room is
        // below the mark of a viewed text, so it fits the word.)
        m_begunRoom = entry != nullptr ? static_cast<std::uint32_t>(maxLength) : 0;
        return m_lastBlock + m_used + sizeof(EntryHead);
    }
    /// Makes the length bytes at text, begun with beginText for the column, its text. The size
    /// hint of the next store (createLike) is left to noteWritten: a record filled this way
    /// notes it once when it is complete instead of at every text.
    [[gnu::always_inline]] void endText(unsigned column, char* text, std::size_t length) {
        text[length] = '\0';
        char* const entry = text - sizeof(EntryHead);
        if (m_begunRoom == kBegunInPlace) {
            const auto stored = static_cast<std::uint32_t>(length);
            std::memcpy(entry + offsetof(EntryHead, length), &stored, sizeof stored);
            return;
        }
        if (length == 0) {
            positions()[column] = kEmpty;
            return;
        }
        const std::size_t bytes = entryBytes(std::max<std::size_t>(length, m_begunRoom));
        const EntryHead head{static_cast<std::uint32_t>(bytes - sizeof(EntryHead) - 1),
                             static_cast<std::uint32_t>(length)};
        std::memcpy(entry, &head, sizeof head);
        // commitEntry, with the last block's first position kept rather than made again.
        positions()[column] = m_lastPlace + m_used;
        m_used += static_cast<std::uint32_t>(bytes);
        m_textBytes += bytes;
    }

    /// Bytes of texts the store holds in its blocks, including texts since replaced.
    std::size_t usedBytes() const { return m_textBytes; }
    /// Makes the store's present size the one the next store of its width is made like
    /// (createLike). write does so at every new text; texts ended with endText wait for this.
    void noteWritten() const { t_lastWritten = {m_columnCount, m_textBytes}; }

    ColumnStore(const ColumnStore&) = delete;
    ColumnStore& operator=(const ColumnStore&) = delete;

private:
    /// A text's place: its block in the top bits, its offset in the block below, plus one so
    /// that zero means an empty column.
    static constexpr std::uint32_t kEmpty = 0;
    /// The place of the store's own head, where no text ever starts: a column its record
    /// makes at its first read.
    static constexpr std::uint32_t kDeferred = 1;
    /// The top bit of an entry's room marks a text that more than one column views
    /// (writeSameAs): none of them may write into it. Blocks, and so rooms, stay below it.
    static constexpr std::uint32_t kViewedByOthers = 1u << 31;
    static constexpr unsigned kOffsetBits = 28;
    static constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
    /// Each further block holds at least as much as all before it, so sixteen hold more than
    /// 65,000 times the first.
    static constexpr unsigned kMaxBlocks = 16;
    /// Entries start at multiples of this, so that their lengths can be read as words.
    static constexpr std::size_t kAlign = alignof(std::uint32_t);
    /// The bytes from an entry's start that prefetch asks for.
    static constexpr std::size_t kPrefetchBytes = 64;
    /// m_begunRoom when beginText gave the room of the column's present text.
    static constexpr std::uint32_t kBegunInPlace = static_cast<std::uint32_t>(-1);

    struct EntryHead {
        std::uint32_t room;   ///< bytes the text may take, not counting its zero byte
        std::uint32_t length; ///< bytes of the text
    };

    /// The thread's freed stores, which end only when their memory is taken again or given back.
    friend struct ColumnStorePool;

    ColumnStore(unsigned columnCount, std::size_t allocatedBytes);
    /// The first block lives in the store's own allocation; most stores have no other.
    ~ColumnStore() { freeMoreBlocks(); }
    /// Frees the blocks after the first: the store keeps its first block's texts alone.
    void freeMoreBlocks() {
        if (m_moreBlocks == nullptr)
            return;
        for (unsigned i = 1; i < m_blockCount; ++i)
            ::operator delete(m_moreBlocks[i - 1]);
        delete[] std::exchange(m_moreBlocks, nullptr);
        m_blockCount = 1;
    }

    std::uint32_t* positions() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    const std::uint32_t* positions() const { return reinterpret_cast<const std::uint32_t*>(this + 1); }
    /// Places in the first block count from the store itself, so that reading them does not
    /// touch the block list (a sort reads one column of every record: each line read counts).
    const char* entryAt(std::uint32_t position) const {
        const std::uint32_t place = position - 1;
        const unsigned block = place >> kOffsetBits;
        const char* base = block == 0 ? reinterpret_cast<const char*>(this) : m_moreBlocks[block - 1];
        return base + (place & kOffsetMask);
    }
    const char* entryInFirstBlock(std::uint16_t place) const {
        return reinterpret_cast<const char*>(this) + (place - 1);
    }
    static ColumnText entryText(const char* entry) {
        EntryHead head;
        std::memcpy(&head, entry, sizeof head);
        return ColumnText(entry + sizeof head, head.length);
    }
    /// The column's entry, or null for a column never written (or made at its first read).
    char* entryOf(unsigned column) {
        const std::uint32_t position = positions()[column];
        return position <= kDeferred ? nullptr : const_cast<char*>(entryAt(position));
    }
    /// writeSameAs of an empty source column, of one made at its first read, or of the column
    /// itself.
    bool emptyUnlessSame(unsigned column, unsigned source);
    /// Whether a text of the length may take the place of the entry's: it fits the room, and
    /// no other column views the entry.
    static bool fitsInPlace(const char* entry, std::size_t length) {
        std::uint32_t room = 0;
        std::memcpy(&room, entry + offsetof(EntryHead, room), sizeof room);
        return (room & kViewedByOthers) == 0 && length <= room;
    }
    static void markViewedByOthers(char* entry) {
        std::uint32_t room = 0;
        std::memcpy(&room, entry + offsetof(EntryHead, room), sizeof room);
        room |= kViewedByOthers;
        std::memcpy(entry + offsetof(EntryHead, room), &room, sizeof room);
    }
    bool viewedByOthers(unsigned column) const;

    /// The bytes an entry takes for a text of the length: its head, the text, its zero byte.
    static std::size_t entryBytes(std::size_t length) {
        return (sizeof(EntryHead) + length + 1 + kAlign - 1) / kAlign * kAlign;
    }
    /// Makes the entry of the bytes at the end of the last block, its head written, the column's.
    void commitEntry(unsigned column, std::size_t bytes) {
        positions()[column] = (((m_blockCount - 1) << kOffsetBits) | m_used) + 1;
        m_used += static_cast<std::uint32_t>(bytes);
        m_textBytes += bytes;
    }
    /// Where the column's next text of the length goes: the room of its present text when that
    /// suffices and reuseRoom allows, else a new entry. The length is set; the caller copies the
    /// bytes and then writes the zero byte after them.
    char* placeFor(unsigned column, std::size_t length, bool reuseRoom);
    /// A new entry for the column with room for at least the length; its length is set.
    char* append(unsigned column, std::size_t length, std::size_t room);
    /// privateCopy of a store of one block: the block's bytes copied as they are.
    ColumnStore* wholeCopy() const;
    /// Where the texts of the first block start, counted from the store.
    std::size_t textStart() const;
    void addBlock(std::size_t entryBytes);

    /// Text bytes of the store this thread wrote into last, and its width: the size of the next
    /// store made like it (createLike).
    struct WrittenLast {
        unsigned columns = 0;
        std::size_t bytes = 0;
    };
    static thread_local WrittenLast t_lastWritten;

    std::atomic<unsigned> m_sharers{1};
    std::uint16_t m_columnCount;
    std::uint16_t m_blockCount = 0;
    std::uint32_t m_rewrites = 0;
    std::uint32_t m_used = 0;       ///< bytes taken in the last block (the first: from the store)
    std::uint32_t m_capacity = 0;   ///< bytes of the last block (the first: with the store)
    std::uint32_t m_allocatedBytes; ///< of the store itself, with its table and first block
    std::size_t m_usedBefore = 0;   ///< bytes taken in the blocks before the last
    std::size_t m_textBytes = 0;    ///< bytes taken in all blocks by entries
    char* m_lastBlock;              ///< the last block (the first: the store itself)
    /// The exact room of the new entry beginText gave last (0 for a column's first text), or
    /// kBegunInPlace.
    std::uint32_t m_begunRoom = 0;
    std::uint32_t m_lastPlace = 1; ///< the position of an entry at the start of the last block
    /// The blocks after the first, made with the second: the store's head is then one cache
    /// line, and the table of a record's key columns (read by the thousand in a merge) the next.
    char** m_moreBlocks = nullptr;
    // The position table follows the object; the first block follows the table.
};

inline thread_local ColumnStore::WrittenLast ColumnStore::t_lastWritten;
