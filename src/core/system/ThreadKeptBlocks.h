#pragma once

#include <cstddef>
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
class FreedBlockStack {
public:
    bool empty() const noexcept { return m_count == 0; }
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
    void* pop() noexcept { return m_blocks[--m_count]; }
    /// Frees the list's own room; the blocks must have been taken first.
    void freeList() noexcept {
        ::operator delete(m_blocks);
        m_blocks = nullptr;
        m_count = m_room = 0;
    }

private:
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
