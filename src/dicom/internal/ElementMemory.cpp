#include "dicom/internal/ElementMemory.h"

#include <new>
#include <utility>

namespace dicom_internal::element_memory {

constinit thread_local FreeLists t_lists{};

namespace {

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
    if (size >= kSizes || t_lists.gone || t_lists.counts[size] >= kMaxKept) {
        ::operator delete(memory);
        return;
    }
    // The first block this thread keeps: set up the keeper, then keep it.
    keepUntilThreadEnd();
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = t_lists.heads[size];
    t_lists.heads[size] = block;
    ++t_lists.counts[size];
}

} // namespace dicom_internal::element_memory
