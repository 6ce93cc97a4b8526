#include "records/columns/ColumnStore.h"

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/system/ThreadKeptBlocks.h"

namespace {

constexpr std::size_t kMinFirstBlock = 128;
/// A larger first block would keep a record's share of one long text in every record after it.
constexpr std::size_t kMaxFirstBlock = 4096;
/// Stores are made in sizes of this grain, so that a freed one serves the next of its size.
constexpr std::size_t kStoreGrain = 256;
constexpr std::size_t kPooledSizes = 32;
/// Bytes of freed stores a thread keeps at most: enough for the records of a 10,000-study
/// answer, so that the next search of that size takes them again instead of allocating,
/// faulting in and freeing them all again through the heap.
constexpr std::size_t kMaxPooledBytes = 64u << 20;
/// Stores start on a cache line: the head a release reads is then one line, and the table's
/// first columns (the keys a merge reads) the next.
constexpr std::align_val_t kStoreAlignment{64};

std::size_t alignUp(std::size_t bytes, std::size_t grain) {
    return (bytes + grain - 1) / grain * grain;
}

/// Text bytes a store of a width held when this thread last wrote into it. Records of one answer
/// are alike and filled one after another, so the last one filled sizes the next one's first
/// block, and one record with long texts sizes only the record after it.
struct WidthHint {
    unsigned columns = 0;
    std::size_t bytes = 0;
};
constexpr unsigned kHintSlots = 4;
thread_local WidthHint t_hints[kHintSlots];
thread_local unsigned t_nextHint = 0;

WidthHint* findHint(unsigned columns) {
    for (WidthHint& hint : t_hints)
        if (hint.columns == columns)
            return &hint;
    return nullptr;
}

void noteHint(unsigned columns, std::size_t bytes) {
    WidthHint* hint = findHint(columns);
    if (hint == nullptr) {
        hint = &t_hints[t_nextHint];
        t_nextHint = (t_nextHint + 1) % kHintSlots;
        hint->columns = columns;
    }
    hint->bytes = bytes;
}

std::size_t sizeClass(std::size_t bytes) {
    return bytes / kStoreGrain - 1;
}

} // namespace

/// Freed stores by size, one pool per thread. Plain data, so that reaching it costs no test of
/// its own (a search frees its stores by the thousand). The lists are kept apart from the stores,
/// so that keeping one reads and writes nothing of it: a holder that knows it held the store alone
/// and its size (ColumnStore::releaseHeldAlone) frees it without a line of it. Kept stores are
/// taken again lowest address first (util::FreedBlockStack::takeInAddressOrder), so that the
/// stores of one answer's records lie in the records' order, as the records do. A kept store has
/// no further blocks (a holder keeps no mark for such a store, and release frees them); it ends
/// when its memory is taken again, on a line its new store writes anyway.
struct ColumnStorePool {
    util::FreedBlockStack sizes[kPooledSizes];
    std::size_t bytes;
    util::ThreadKeeping keeping;

    static void freeAll() noexcept;
    /// Memory for a store of at least the bytes, a multiple of the grain: a freed store of that
    /// size or a little larger (records of one answer differ a little), else new memory. The
    /// bytes become those of the memory given.
    static void* take(std::size_t& bytes);
    /// Keeps the store, which no one holds, of the bytes, or frees it when the pool is full.
    static void give(ColumnStore* store, std::size_t bytes) noexcept;
    /// give where the list of the size must grow, the thread sets up its keeper, or the store
    /// goes back to the heap: apart, so that keeping a store (by the thousand in a search) makes
    /// no call and saves no registers.
    [[gnu::noinline]] static void giveSlowly(ColumnStore* store, std::size_t bytes) noexcept;
    static void end(void* memory) noexcept { static_cast<ColumnStore*>(memory)->~ColumnStore(); }
};

namespace {

constinit thread_local ColumnStorePool t_pool{};

} // namespace

void ColumnStorePool::freeAll() noexcept {
    for (util::FreedBlockStack& freed : t_pool.sizes) {
        while (!freed.empty()) {
            void* memory = freed.pop();
            end(memory);
            ::operator delete(memory, kStoreAlignment);
        }
        freed.freeList();
    }
    t_pool.bytes = 0;
}

void* ColumnStorePool::take(std::size_t& bytes) {
    constexpr std::size_t kLargerSizes = 4;
    const std::size_t wanted = sizeClass(bytes);
    ColumnStorePool& pool = t_pool;
    for (std::size_t size = wanted; size < std::min(wanted + kLargerSizes, kPooledSizes); ++size)
        if (!pool.sizes[size].empty()) {
            bytes = (size + 1) * kStoreGrain;
            pool.bytes -= bytes;
            void* memory = pool.sizes[size].takeInAddressOrder();
            end(memory);
            return memory;
        }
    return ::operator new(bytes, kStoreAlignment);
}

void ColumnStorePool::give(ColumnStore* store, std::size_t bytes) noexcept {
    const std::size_t size = sizeClass(bytes);
    ColumnStorePool& pool = t_pool;
    if (size < kPooledSizes && pool.bytes + bytes <= kMaxPooledBytes && pool.keeping.kept &&
        !pool.keeping.gone && pool.sizes[size].hasRoom()) [[likely]] {
        pool.sizes[size].pushInRoom(store);
        pool.bytes += bytes;
        return;
    }
    giveSlowly(store, bytes);
}

void ColumnStorePool::giveSlowly(ColumnStore* store, std::size_t bytes) noexcept {
    const std::size_t size = sizeClass(bytes);
    ColumnStorePool& pool = t_pool;
    if (size < kPooledSizes && pool.bytes + bytes <= kMaxPooledBytes &&
        util::mayKeepBlocks<freeAll>(pool.keeping) && pool.sizes[size].push(store)) {
        pool.bytes += bytes;
        return;
    }
    end(store);
    ::operator delete(store, kStoreAlignment);
}

namespace {

std::size_t tableBytes(unsigned columnCount) {
    return alignUp(columnCount * sizeof(std::uint32_t), alignof(std::max_align_t));
}

} // namespace

ColumnStore::ColumnStore(unsigned columnCount, std::size_t allocatedBytes)
    : m_columnCount(static_cast<std::uint16_t>(columnCount)),
      m_allocatedBytes(static_cast<std::uint32_t>(allocatedBytes)) {
    std::uint32_t* table = positions();
    std::fill(table, table + columnCount, kEmpty);
    m_lastBlock = reinterpret_cast<char*>(this);
    m_blockCount = 1;
    m_used = static_cast<std::uint32_t>(textStart());
    m_capacity = static_cast<std::uint32_t>(allocatedBytes);
}

std::size_t ColumnStore::textStart() const {
    return sizeof(ColumnStore) + tableBytes(m_columnCount);
}

ColumnStore* ColumnStore::create(unsigned columnCount, std::size_t textBytes) {
    const std::size_t first = std::clamp(textBytes, kMinFirstBlock, kMaxFirstBlock);
    std::size_t bytes = alignUp(sizeof(ColumnStore) + tableBytes(columnCount) + first, kStoreGrain);
    void* memory = ColumnStorePool::take(bytes);
    return new (memory) ColumnStore(columnCount, bytes);
}

static_assert(sizeof(ColumnStore) <= 64, "a store's head takes one cache line");

ColumnStore* ColumnStore::createLike(unsigned columnCount) {
    // The store written last is kept apart (t_lastWritten), so that a write costs no search.
    if (t_lastWritten.columns != 0)
        noteHint(t_lastWritten.columns, t_lastWritten.bytes);
    const WidthHint* hint = findHint(columnCount);
    // An eighth more, so that a record a little longer than the last one still fits.
    return create(columnCount, hint ? hint->bytes + hint->bytes / 8 : kMinFirstBlock);
}

void ColumnStore::release(ColumnStore* store) {
    if (store == nullptr)
        return;
    // The last holder is alone with the store: no other can share it or drop it meanwhile, so
    // it needs no locked subtraction, which would wait for every read still under way (the
    // records of a search mostly go with their stores unshared).
    if (store->m_sharers.load(std::memory_order_acquire) != 1 &&
        store->m_sharers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Its further blocks go now, while the store is read anyway: kept, a pool of such
    // stores would hold them until each one's memory is taken again.
    store->freeMoreBlocks();
    ColumnStorePool::give(store, store->m_allocatedBytes);
}

std::uint8_t ColumnStore::aloneMark() const {
    const std::size_t size = sizeClass(m_allocatedBytes);
    return size < kPooledSizes && !hasMoreBlocks() ? static_cast<std::uint8_t>(size + 1) : 0;
}

void ColumnStore::releaseHeldAlone(ColumnStore* store, std::uint8_t mark) {
    ColumnStorePool::give(store, mark * kStoreGrain);
}

ColumnStore* ColumnStore::privateCopy() const {
    std::size_t packed = 0;
    for (unsigned column = 0; column < m_columnCount; ++column)
        if (const std::size_t length = text(column).size())
            packed += entryBytes(length);
    // One block that holds little beside its texts (no more than the eighth more a new store is
    // made with, see createLike) is copied whole: one copy of its bytes instead of a write a
    // column.
    if (m_blockCount == 1 && m_textBytes <= packed + packed / 8)
        return wholeCopy();
    ColumnStore* copy = create(m_columnCount, packed);
    for (unsigned column = 0; column < m_columnCount; ++column) {
        if (const ColumnText value = text(column); !value.empty())
            copy->write(column, value);
        else if (isDeferred(column))
            copy->defer(column);
    }
    return copy;
}

ColumnStore* ColumnStore::wholeCopy() const {
    // Places in the first block count from the store, so they stay right in the copy.
    std::size_t bytes = alignUp(std::max<std::size_t>(m_used, textStart() + kMinFirstBlock), kStoreGrain);
    void* memory = ColumnStorePool::take(bytes);
    auto* copy = new (memory) ColumnStore(m_columnCount, bytes);
    constexpr std::size_t kAfterHead = sizeof(ColumnStore);
    std::memcpy(reinterpret_cast<char*>(copy) + kAfterHead, reinterpret_cast<const char*>(this) + kAfterHead,
                m_used - kAfterHead);
    copy->m_used = m_used;
    copy->m_textBytes = m_textBytes;
    return copy;
}

namespace {

/// Whether the view starts inside the bytes from begin to end, so that writing them would
/// change it before it is read.
bool startsIn(std::string_view part, const char* begin, const char* end) {
    return !part.empty() && std::less_equal<const char*>()(begin, part.data()) &&
           std::less<const char*>()(part.data(), end);
}

/// The bytes of the view at the place, which may overlap them; an empty view (whose data may be
/// null) copies nothing.
void putBytes(char* at, std::string_view bytes) {
    if (!bytes.empty())
        std::memmove(at, bytes.data(), bytes.size());
}

} // namespace

// Inline: a column's first text, the usual write, takes this path alone.
[[gnu::always_inline]] inline char* ColumnStore::append(unsigned column, std::size_t length,
                                                        std::size_t room) {
    const std::size_t bytes = entryBytes(room);
    if (m_used + bytes > m_capacity || m_used > kOffsetMask)
        addBlock(bytes);
    char* entry = m_lastBlock + m_used;
    const EntryHead head{static_cast<std::uint32_t>(bytes - sizeof(EntryHead) - 1),
                         static_cast<std::uint32_t>(length)};
    std::memcpy(entry, &head, sizeof head);
    entry[sizeof head + length] = '\0';
    commitEntry(column, bytes);
    noteWritten();
    return entry;
}

char* ColumnStore::placeFor(unsigned column, std::size_t length, bool reuseRoom) {
    char* entry = entryOf(column);
    // A text another column views too stays as it is.
    if (entry != nullptr && reuseRoom && fitsInPlace(entry, length)) {
        ++m_rewrites;
        const auto stored = static_cast<std::uint32_t>(length);
        std::memcpy(entry + offsetof(EntryHead, length), &stored, sizeof stored);
        return entry + sizeof(EntryHead);
    }
    // A text that grows gets room to grow again, so rewriting a column leaves little behind.
    return append(column, length, entry != nullptr ? 2 * length : length) + sizeof(EntryHead);
}

void ColumnStore::write(unsigned column, std::string_view text) {
    if (entryOf(column) == nullptr) {
        // A column's first text, the usual write: a new entry of its exact size. An empty one
        // ends a column's making at its first read.
        if (!text.empty())
            putBytes(append(column, text.size(), text.size()) + sizeof(EntryHead), text);
        else
            positions()[column] = kEmpty;
        return;
    }
    // Bytes read from the column's own text move within its room; the zero byte follows them.
    char* bytes = placeFor(column, text.size(), true);
    putBytes(bytes, text);
    bytes[text.size()] = '\0';
}

void ColumnStore::writeReplacing(unsigned column, std::string_view text, char from, char to) {
    write(column, text);
    if (char* entry = entryOf(column)) {
        // Names hold few carets: found a word at a time rather than tested byte by byte.
        char* const end = entry + sizeof(EntryHead) + text.size();
        for (char* at = entry + sizeof(EntryHead);
             (at = static_cast<char*>(std::memchr(at, from, static_cast<std::size_t>(end - at)))) != nullptr;)
            *at++ = to;
    }
}

void ColumnStore::writeJoined(unsigned column, std::string_view first, char separator,
                              std::string_view second) {
    // A part read from the column's own text must not be overwritten before it is copied.
    bool partInColumn = false;
    if (const char* entry = entryOf(column)) {
        EntryHead head;
        std::memcpy(&head, entry, sizeof head);
        const char* end = entry + sizeof head + (head.room & ~kViewedByOthers) + 1;
        partInColumn = startsIn(first, entry, end) || startsIn(second, entry, end);
    }
    char* bytes = placeFor(column, first.size() + 1 + second.size(), !partInColumn);
    putBytes(bytes, first);
    bytes[first.size()] = separator;
    putBytes(bytes + first.size() + 1, second);
    bytes[first.size() + 1 + second.size()] = '\0';
}

bool ColumnStore::viewedByOthers(unsigned column) const {
    const std::uint32_t position = positions()[column];
    if (position <= kDeferred)
        return false;
    EntryHead head;
    std::memcpy(&head, entryAt(position), sizeof head);
    return (head.room & kViewedByOthers) != 0;
}

bool ColumnStore::emptyUnlessSame(unsigned column, unsigned source) {
    if (column == source)
        return true;
    if (positions()[source] == kDeferred)
        return false;
    if (positions()[column] == kEmpty)
        return true;
    if (viewedByOthers(column))
        positions()[column] = kEmpty;
    else
        write(column, std::string_view());
    return true;
}

void ColumnStore::addBlock(std::size_t entryBytes) {
    // Each block holds at least all the blocks before it, so the blocks stay few; none reaches
    // the mark of a viewed text, so no room does.
    const std::size_t before = m_usedBefore + m_capacity;
    const std::size_t size = std::max(entryBytes, before);
    if (m_blockCount == kMaxBlocks || size >= kViewedByOthers)
        throw std::length_error("the texts of a record outgrew their store");
    if (m_moreBlocks == nullptr)
        m_moreBlocks = new char*[kMaxBlocks - 1];
    char* block = static_cast<char*>(::operator new(size));
    m_usedBefore += m_used - (m_blockCount == 1 ? textStart() : 0);
    m_lastPlace = (m_blockCount << kOffsetBits) + 1;
    m_moreBlocks[m_blockCount++ - 1] = block;
    m_lastBlock = block;
    m_capacity = static_cast<std::uint32_t>(size);
    m_used = 0;
}
