#pragma once

#include <cstddef>
#include <cstdint>

namespace dicom_internal {

/// Memory for the elements of data sets and for the lists that hold them. A header scan makes
/// and frees a hundred elements per file, so each thread keeps the blocks it freed, by size,
/// for the next file's elements instead of a trip through the heap each. A block freed on
/// another thread serves that thread.
///
/// Taking and giving back a kept block is inline: the parse does it for every element.
namespace element_memory {

/// Blocks come in sizes of this grain, up to kSizes of them; larger ones go to the heap.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = 16;
/// Freed blocks a thread keeps of each size: the elements of a few large files.
constexpr std::uint32_t kMaxKept = 2048;

struct FreeBlock {
    FreeBlock* next;
};

/// This thread's freed blocks. Plain data, so that reaching it costs no check of its own; a
/// keeper frees what it holds when the thread ends (gone), and a block freed after that (an
/// element that outlives its thread's lists) goes back to the heap at once.
struct FreeLists {
    FreeBlock* heads[kSizes];
    /// Blocks each list may still take: 0 until the keeper is set up and again once the thread
    /// is ending, so that keeping a block asks one number.
    std::uint32_t room[kSizes];
    bool kept; ///< the keeper is set up: blocks may be kept
    bool gone; ///< the thread is ending: nothing more is kept
};

/// Initial-exec: programs link this library (no module loaded later holds it), so the lists sit
/// at a fixed offset from the thread pointer and reaching them is a load, not the call of the
/// position-independent default, around which the parse saved and reloaded its registers for
/// every element it took.
///
/// Not under the sanitizers: GCC's null check of the lists' address tests the flags of the
/// `add` that forms it, and the linkers (GNU ld, mold) turn that add into a `lea` for a
/// program, which sets none; the check then reads whatever the comparison before it left and
/// UBSan reports a null reference wherever that was equal.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KY_ELEMENT_MEMORY_TLS_MODEL
#else
#define KY_ELEMENT_MEMORY_TLS_MODEL [[gnu::tls_model("initial-exec")]]
#endif
KY_ELEMENT_MEMORY_TLS_MODEL extern constinit thread_local FreeLists t_lists;

/// The size class of the bytes; kSizes or more for a block the lists do not keep.
constexpr std::size_t sizeClass(std::size_t bytes) {
    return bytes == 0 ? 0 : (bytes - 1) / kGrain;
}

/// The ways past the lists: a new block from the heap, or a block the lists cannot keep yet.
void* takeNew(std::size_t bytes);
void giveBack(void* memory, std::size_t bytes) noexcept;

} // namespace element_memory

[[gnu::always_inline]] inline void* takeElementMemory(std::size_t bytes) {
    using namespace element_memory;
    const std::size_t size = sizeClass(bytes);
    if (size < kSizes) {
        FreeLists& lists = t_lists;
        if (FreeBlock* block = lists.heads[size]) {
            lists.heads[size] = block->next;
            ++lists.room[size];
            return block;
        }
    }
    return takeNew(bytes);
}

/// Gives back a block of takeElementMemory of the same bytes.
[[gnu::always_inline]] inline void giveElementMemory(void* memory, std::size_t bytes) noexcept {
    using namespace element_memory;
    const std::size_t size = sizeClass(bytes);
    FreeLists& lists = t_lists;
    if (memory != nullptr && size < kSizes && lists.room[size] != 0) {
        auto* block = static_cast<FreeBlock*>(memory);
        block->next = lists.heads[size];
        lists.heads[size] = block;
        --lists.room[size];
        return;
    }
    giveBack(memory, bytes);
}

/// An allocator of the same kept blocks, for the lists of elements and groups of a data set.
template <typename T> struct ElementAllocator {
    using value_type = T;
    ElementAllocator() = default;
    template <typename U> ElementAllocator(const ElementAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeElementMemory(n * sizeof(T))); }
    void deallocate(T* memory, std::size_t n) noexcept { giveElementMemory(memory, n * sizeof(T)); }
    template <typename U> bool operator==(const ElementAllocator<U>&) const noexcept { return true; }
};

} // namespace dicom_internal
