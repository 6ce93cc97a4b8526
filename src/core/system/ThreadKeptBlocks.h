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
