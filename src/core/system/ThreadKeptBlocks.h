#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

namespace util {

/// Freed blocks of one size a thread keeps for its next use of that size. The list runs through
/// the blocks themselves: keeping one writes only the line its release has just read. Plain data
/// with a constant initial state, so that a `constinit thread_local` list costs no guard.
class FreedBlockList {
public:
    bool empty() const noexcept { return m_head == nullptr; }
    void push(void* block) noexcept {
        auto* link = static_cast<Link*>(block);
        link->next = m_head;
        m_head = link;
    }
    /// The block kept last; the list must not be empty.
    void* pop() noexcept { return std::exchange(m_head, m_head->next); }
    /// Gives every kept block back to the heap.
    void freeAll() noexcept {
        while (m_head != nullptr) {
            ::operator delete(pop());
        }
    }

private:
    struct Link {
        Link* next;
    };
    Link* m_head = nullptr;
};

/// Freed blocks of one size a thread keeps, listed apart from the blocks: keeping one reads and
/// writes nothing of it, so a block whose owner knows its size goes without a read of its own
/// (the list itself is written in order, a line for eight blocks). Plain data with a constant
/// initial state, like FreedBlockList; the list's own room is freed with freeList.
///
/// takeInAddressOrder serves the kept blocks lowest address first: a list freed and made again
/// (a search's records and their stores, thousands at a time) would otherwise come back in the
/// order of the frees before, which after a few searches is no order at all, and reading such a
/// list waits on every block in turn, where blocks one after another are fetched ahead by the
/// hardware as an array is. The blocks are put in order once enough came since the last time
/// (a share of those kept, so that the order costs a few steps a block however they come and
/// go); the few kept since are served first, as pop serves them.
class FreedBlockStack {
public:
    bool empty() const noexcept { return m_count == 0; }
    std::size_t size() const noexcept { return m_count; }
    /// False, nothing kept, when the list cannot grow (the caller then frees the block).
    bool push(void* block) noexcept {
        if (!hasRoom() && !grow())
            return false;
        pushInRoom(block);
        return true;
    }
    /// Whether push can keep a block without growing the list (a caller that tests this first
    /// keeps the usual case free of calls).
    bool hasRoom() const noexcept { return m_count != m_room; }
    /// push when hasRoom.
    void pushInRoom(void* block) noexcept { m_blocks[m_count++] = block; }
    /// The block kept last; the list must not be empty.
    void* pop() noexcept {
        void* block = m_blocks[--m_count];
        m_inOrder = m_inOrder < m_count ? m_inOrder : m_count;
        return block;
    }
    /// A kept block, the lowest first of those in order (see the class); the list must not be
    /// empty.
    void* takeInAddressOrder() noexcept {
        if (m_count - m_inOrder >= kFewestOutOfOrder) [[unlikely]]
            return takeAfterOrder();
        return pop();
    }
    /// Frees the list's own room; the blocks must have been taken first.
    void freeList() noexcept {
        ::operator delete(m_blocks);
        m_blocks = nullptr;
        m_count = m_room = m_inOrder = 0;
    }

private:
    /// Blocks kept since the last order that call for a new one: at least this many...
    static constexpr std::size_t kFewestOutOfOrder = 256;
    /// ...and at least this share (one in so many) of all those kept.
    static constexpr std::size_t kOutOfOrderShare = 16;
    /// The bits of an address sorted in one pass of the order.
    static constexpr unsigned kRadixBits = 11;

    /// takeInAddressOrder once at least the fewest blocks came since the last order: apart, so
    /// that a take in order makes no call and saves no registers.
    [[gnu::noinline]] void* takeAfterOrder() noexcept {
        if ((m_count - m_inOrder) * kOutOfOrderShare >= m_count)
            putInAddressOrder();
        return pop();
    }

    /// Sorts the list by address, highest first, so that pop takes the lowest. Blocks mostly
    /// come back in the order they were taken (a list of records freed from its first), so
    /// those kept since the last order that come in one run, up or down, are turned and put
    /// beside or merged with the rest in one pass; others are sorted by radix (sortByAddress).
    void putInAddressOrder() noexcept {
        void** const since = m_blocks + m_inOrder;
        void** const end = m_blocks + m_count;
        const bool up = std::is_sorted(since, end, std::less<void*>());
        if (!up && !std::is_sorted(since, end, std::greater<void*>())) {
            sortByAddress();
            return;
        }
        if (up)
            std::reverse(since, end);
        if (m_inOrder == 0 || std::greater<void*>()(since[-1], *since)) {
            m_inOrder = m_count;
            return;
        }
        auto* other = static_cast<void**>(::operator new(m_room * sizeof(void*), std::nothrow));
        if (other == nullptr) {
            m_inOrder = m_count;
            return;
        }
        std::merge(m_blocks, since, since, end, other, std::greater<void*>());
        ::operator delete(m_blocks);
        m_blocks = other;
        m_inOrder = m_count;
    }

    /// The sort of putInAddressOrder for blocks in no order: the addresses are sorted as
    /// numbers of the smallest step between them (the blocks' common alignment) below the
    /// highest, a few bits a pass through a second room; without that room the list stays as it
    /// is until as many more came.
    void sortByAddress() noexcept {
        std::uintptr_t highest = 0;
        std::uintptr_t lowest = ~std::uintptr_t{0};
        for (std::size_t i = 0; i < m_count; ++i) {
            const auto address = reinterpret_cast<std::uintptr_t>(m_blocks[i]);
            highest = address > highest ? address : highest;
            lowest = address < lowest ? address : lowest;
        }
        std::uintptr_t differing = 0;
        for (std::size_t i = 0; i < m_count; ++i)
            differing |= highest - reinterpret_cast<std::uintptr_t>(m_blocks[i]);
        m_inOrder = m_count;
        if (differing == 0)
            return;
        auto* other = static_cast<void**>(::operator new(m_room * sizeof(void*), std::nothrow));
        if (other == nullptr)
            return;
        const unsigned step = static_cast<unsigned>(__builtin_ctzll(differing));
        const std::uintptr_t span = (highest - lowest) >> step;
        void** from = m_blocks;
        void** to = other;
        for (unsigned shift = 0; shift == 0 || (span >> shift) != 0; shift += kRadixBits) {
            sortPass(from, to, highest, step + shift);
            std::swap(from, to);
        }
        m_blocks = from;
        ::operator delete(to);
    }

    /// One stable pass by the digit of the addresses' distance below the highest at the shift.
    void sortPass(void* const* from, void** to, std::uintptr_t highest, unsigned shift) const noexcept {
        constexpr std::size_t kDigits = std::size_t{1} << kRadixBits;
        std::uint32_t starts[kDigits] = {};
        const auto digit = [highest, shift](const void* block) {
            return ((highest - reinterpret_cast<std::uintptr_t>(block)) >> shift) & (kDigits - 1);
        };
        for (std::size_t i = 0; i < m_count; ++i)
            ++starts[digit(from[i])];
        std::uint32_t place = 0;
        for (std::uint32_t& start : starts)
            place += std::exchange(start, place);
        for (std::size_t i = 0; i < m_count; ++i)
            to[starts[digit(from[i])]++] = from[i];
    }

    [[gnu::noinline]] bool grow() noexcept {
        constexpr std::size_t kFirstRoom = 256;
        const std::size_t room = m_room == 0 ? kFirstRoom : 2 * m_room;
        auto* blocks = static_cast<void**>(::operator new(room * sizeof(void*), std::nothrow));
        if (blocks == nullptr)
            return false;
        for (std::size_t i = 0; i < m_count; ++i)
            blocks[i] = m_blocks[i];
        ::operator delete(m_blocks);
        m_blocks = blocks;
        m_room = room;
        return true;
    }

    void** m_blocks = nullptr;
    std::size_t m_count = 0;
    std::size_t m_room = 0;
    /// The first blocks of the list that are in address order (see putInAddressOrder).
    std::size_t m_inOrder = 0;
};

/// Whether a thread may keep freed blocks. A keeper, set up before the thread keeps its first
/// block, hands them back when the thread ends; a block released after that (by an object that
/// outlives its thread's keeper) goes back to the heap at once.
struct ThreadKeeping {
    bool kept = false; ///< the keeper is set up: blocks may be kept
    bool gone = false; ///< the thread is ending: nothing more is kept
};

namespace thread_kept_blocks {

/// Sets up this thread's keeper, which marks the thread gone and runs Release at its end.
template <void (*Release)() noexcept> [[gnu::noinline]] void setUpKeeper(ThreadKeeping& keeping) {
    struct Keeper {
        ThreadKeeping* keeping;
        ~Keeper() {
            keeping->gone = true;
            Release();
        }
    };
    thread_local Keeper keeper{&keeping};
    keeping.kept = true;
}

} // namespace thread_kept_blocks

/// True while the thread may keep a block it frees; the first time, sets up the keeper that runs
/// Release (which frees what the thread kept) when the thread ends.
template <void (*Release)() noexcept> inline bool mayKeepBlocks(ThreadKeeping& keeping) {
    if (keeping.gone) {
        return false;
    }
    if (!keeping.kept) [[unlikely]] {
        thread_kept_blocks::setUpKeeper<Release>(keeping);
    }
    return true;
}

} // namespace util
