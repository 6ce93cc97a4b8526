#include "dicom/internal/ElementMemory.h"

#include <new>
#include <utility>

namespace dicom_internal::element_memory {

KY_ELEMENT_MEMORY_TLS_MODEL constinit thread_local FreeLists t_lists{};

namespace {

struct ListsKeeper {
    ~ListsKeeper() {
        t_lists.gone = true;
        for (std::uint32_t& room : t_lists.room)
            room = 0;
        for (FreeBlock*& head : t_lists.heads)
            while (head != nullptr)
                ::operator delete(std::exchange(head, head->next));
    }
};

/// Called before the thread keeps its first block: from then its lists are freed at its end,
/// and each may hold kMaxKept blocks.
void keepUntilThreadEnd() {
    thread_local ListsKeeper keeper;
    t_lists.kept = true;
    for (std::uint32_t& room : t_lists.room)
        room = kMaxKept;
}

} // namespace

void* takeNew(std::size_t bytes) {
    const std::size_t size = sizeClass(bytes);
    if (size >= kSizes)
        return ::operator new(bytes);
    // Every block of a size class is as large as its largest member, so any may serve any.
    return ::operator new((size + 1) * kGrain);
}

void giveBack(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr)
        return;
    const std::size_t size = sizeClass(bytes);
    // Past the inline way: a large block, a thread that is ending, a full list, or the first
    // block this thread keeps (set up the keeper, then keep it).
    if (size >= kSizes || t_lists.gone || t_lists.kept) {
        ::operator delete(memory);
        return;
    }
    keepUntilThreadEnd();
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = t_lists.heads[size];
    t_lists.heads[size] = block;
    --t_lists.room[size];
}

} // namespace dicom_internal::element_memory
