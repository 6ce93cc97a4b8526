#include "dicom/internal/ElementMemory.h"

#include <cstdint>
#include <new>
#include <utility>

namespace dicom_internal {

namespace {

/// Blocks come in sizes of this grain, up to kSizes of them; larger ones go to the heap.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = 16;
/// Freed blocks a thread keeps of each size: the elements of a few large files.
constexpr std::uint32_t kMaxKept = 2048;

struct FreeBlock {
    FreeBlock* next;
};

/// This thread's freed blocks. Plain data, so that reaching it costs no check of its own; the
/// keeper below frees what it holds when the thread ends, and a block freed after that (an
/// element that outlives its thread's lists) goes back to the heap at once.
struct FreeLists {
    FreeBlock* heads[kSizes];
    std::uint32_t counts[kSizes];
    bool kept;
    bool gone;
};

thread_local FreeLists t_lists;

struct ListsKeeper {
    ~ListsKeeper() {
        t_lists.gone = true;
        for (FreeBlock*& head : t_lists.heads)
            while (head != nullptr)
                ::operator delete(std::exchange(head, head->next));
    }
};

/// Called before the thread keeps its first block: from then its lists are freed at its end.
void keepUntilThreadEnd() {
    thread_local ListsKeeper keeper;
    t_lists.kept = true;
}

/// The size class of the bytes; kSizes or more for a block the lists do not keep.
std::size_t sizeClass(std::size_t bytes) {
    return bytes == 0 ? 0 : (bytes - 1) / kGrain;
}

} // namespace

void* takeElementMemory(std::size_t bytes) {
    const std::size_t size = sizeClass(bytes);
    if (size >= kSizes || t_lists.gone)
        return ::operator new(bytes);
    if (FreeBlock* block = t_lists.heads[size]) {
        t_lists.heads[size] = block->next;
        --t_lists.counts[size];
        return block;
    }
    // Every block of a size class is as large as its largest member, so any may serve any.
    return ::operator new((size + 1) * kGrain);
}

void giveElementMemory(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr)
        return;
    const std::size_t size = sizeClass(bytes);
    if (size >= kSizes || t_lists.gone || t_lists.counts[size] >= kMaxKept) {
        ::operator delete(memory);
        return;
    }
    if (!t_lists.kept)
        keepUntilThreadEnd();
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = t_lists.heads[size];
    t_lists.heads[size] = block;
    ++t_lists.counts[size];
}

} // namespace dicom_internal
