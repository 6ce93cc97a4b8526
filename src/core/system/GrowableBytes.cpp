/*
 * Grows a byte block with realloc while it is small and with an anonymous mapping once it reaches
 * kMappedSize. The m_mapped flag records which allocator owns the block, and both release and
 * reserve depend on it. Crossing the threshold costs one copy; after that the block stays a
 * mapping until it is released.
 */
#include "core/system/GrowableBytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace util {

namespace {

constexpr std::size_t kPage = 4096;

std::size_t pageRound(std::size_t bytes) {
    // Rounds up to whole pages: 1 gives 4096, 4096 stays as it is and 5000 gives 8192.
    return (bytes + kPage - 1) / kPage * kPage;
}

// Huge pages are only advice: where the kernel has none the block still works.
void adviseHugePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

} // namespace

GrowableBytes::~GrowableBytes() {
    release();
}

// The source is left empty and unmapped, so its destructor merely calls free on null.
GrowableBytes::GrowableBytes(GrowableBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_capacity(std::exchange(other.m_capacity, 0)),
      m_mapped(std::exchange(other.m_mapped, false)) {}

GrowableBytes& GrowableBytes::operator=(GrowableBytes&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void GrowableBytes::release() {
    if (m_mapped)
        munmap(m_data, m_capacity);
    else
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_mapped = false;
}

void GrowableBytes::reserve(std::size_t bytes, std::size_t keep) {
    if (bytes <= m_capacity)
        return;
    keep = std::min(keep, m_capacity);
    if (bytes < kMappedSize) {
        // A mapped block cannot get here, since its capacity is already at least kMappedSize and
        // the first check would have returned. If realloc fails, the old block is still valid and
        // still owned.
        void* grown = std::realloc(m_data, bytes);
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<std::uint8_t*>(grown);
        m_capacity = bytes;
        return;
    }
    const std::size_t size = pageRound(bytes);
    // The capacity of a mapping is its exact mapped length, which mremap and munmap need. A failed
    // mremap leaves the old mapping in place.
    void* block = m_mapped ? mremap(m_data, m_capacity, size, MREMAP_MAYMOVE)
                           : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    adviseHugePages(block, size);
    // First crossing from the heap: growing from 600000 to 1500000 bytes maps 1503232, copies the
    // kept bytes and frees the heap block.
    if (!m_mapped) {
        if (keep > 0)
            std::memcpy(block, m_data, keep);
        std::free(m_data);
    }
    m_data = static_cast<std::uint8_t*>(block);
    m_capacity = size;
    m_mapped = true;
}

} // namespace util
