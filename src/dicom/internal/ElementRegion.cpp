#include "dicom/internal/ElementRegion.h"

#include <new>
#include <utility>

#include "core/system/ThreadKeptBlocks.h"

namespace dicom_internal {

namespace {

/// Blocks a thread keeps for the next parse: two files' headers of the usual size.
constexpr std::size_t kKeptBlocks = 4;

/// This thread's kept blocks. Plain data, so that a region freed after the thread's keeper has
/// gone (a data set that outlives it) still finds it: its blocks then go back to the heap.
struct KeptBlocks {
    void* blocks[kKeptBlocks];
    std::size_t count;
    util::ThreadKeeping keeping;
};

constinit thread_local KeptBlocks t_kept{};

void freeKeptBlocks() noexcept {
    while (t_kept.count > 0) {
        ::operator delete(t_kept.blocks[--t_kept.count]);
    }
}

void* newBlock() {
    if (t_kept.count > 0) {
        return t_kept.blocks[--t_kept.count];
    }
    return ::operator new(ElementRegion::kBlockBytes);
}

void keepBlock(void* block) noexcept {
    if (t_kept.count < kKeptBlocks && util::mayKeepBlocks<freeKeptBlocks>(t_kept.keeping)) {
        t_kept.blocks[t_kept.count++] = block;
        return;
    }
    ::operator delete(block);
}

} // namespace

void* ElementRegion::takeInNewBlock(std::size_t bytes) {
    static_assert(sizeof(Block) <= kAlign && kMaxTake + 2 * kAlign <= kBlockBytes);
    if (bytes > kMaxTake) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<Block*>(newBlock());
    block->next = m_blocks;
    m_blocks = block;
    m_next = reinterpret_cast<std::uint8_t*>(block) + kAlign;
    m_end = reinterpret_cast<std::uint8_t*>(block) + kBlockBytes;
    void* memory = m_next;
    m_next += bytes;
    return memory;
}

void ElementRegion::noteOwner(void* object, FreeOwner free) {
    auto* owner = static_cast<Owner*>(take(rounded(sizeof(Owner))));
    *owner = Owner{object, free, m_owners};
    m_owners = owner;
}

void ElementRegion::release() noexcept {
    for (; m_owners != nullptr; m_owners = m_owners->next) {
        m_owners->free(m_owners->object);
    }
    while (m_blocks != nullptr) {
        keepBlock(std::exchange(m_blocks, m_blocks->next));
    }
    m_next = nullptr;
    m_end = nullptr;
}

} // namespace dicom_internal
