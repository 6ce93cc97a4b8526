#include "core/streams/ExpandBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// Blocks from this size on are aligned to, and a whole number of, transparent huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The last large block freed, kept for the next one. A client fetches study after study: each
// fresh block costs a page fault and a zeroed page per 2 MiB (per 4 KiB without huge pages), and
// on a virtual machine that has handed freed memory back to its host, a fault there as well;
// at 200 MB a study that was most of the retrieve's CPU. Its pages are freed lazily, so memory
// pressure still takes them back.
struct SpareBlock {
    std::uint8_t* block = nullptr;
    std::size_t bytes = 0;
};
std::mutex g_spareLock;
SpareBlock g_spare;
// A block above this goes back at once: the spare is for the studies of every day, not for the
// rare answer of a gigabyte.
constexpr std::size_t kMaxSpare = std::size_t{512} << 20;

// A spare serves a request of at least half its size, so that a small body does not hold a
// block kept for a large one.
std::uint8_t* takeSpare(std::size_t& bytes) {
    std::lock_guard<std::mutex> guard(g_spareLock);
    if (g_spare.block == nullptr || g_spare.bytes < bytes || g_spare.bytes / 2 > bytes)
        return nullptr;
    bytes = g_spare.bytes;
    return std::exchange(g_spare, SpareBlock{}).block;
}

// Keeps the larger of the block and the spare; frees the other.
void keepSpare(std::uint8_t* block, std::size_t bytes) {
    if (bytes > kMaxSpare) {
        std::free(block);
        return;
    }
    ::madvise(block, bytes, MADV_FREE);
    SpareBlock other{block, bytes};
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        if (g_spare.block == nullptr || g_spare.bytes < bytes)
            std::swap(g_spare, other);
    }
    std::free(other.block);
}

} // namespace

ExpandBuffer::ExpandBuffer(bool swap, std::uint32_t growthStep)
    : ZubStream(swap), m_growthStep(std::max<std::uint32_t>(growthStep, 1)) {}

void ExpandBuffer::write(const void* bytes, std::size_t count) {
    if (count == 0)
        return;
    std::memcpy(extend(count), bytes, count);
}

std::uint8_t* ExpandBuffer::extend(std::size_t count) {
    if (count > kMaxSize - m_size)
        throw std::length_error("buffer would grow beyond 2 GiB");
    if (m_size + count > m_capacity)
        grow(m_size + count);
    std::uint8_t* const at = m_data.get() + m_size;
    m_size += count;
    return at;
}

void ExpandBuffer::release() {
    m_data.reset();
    m_capacity = 0;
    m_size = 0;
}

void ExpandBuffer::reserve(std::size_t bytes) {
    bytes = std::min(bytes, kMaxSize);
    if (bytes > m_capacity)
        moveTo(bytes);
}

ExpandBuffer::FreeStorage::FreeStorage() noexcept : bytes(0) {}

ExpandBuffer::FreeStorage::FreeStorage(std::size_t size) noexcept : bytes(size) {}

void ExpandBuffer::FreeStorage::operator()(std::uint8_t* p) const {
    if (bytes >= kHugePage)
        keepSpare(p, bytes);
    else
        std::free(p);
}

std::size_t ExpandBuffer::spareBytes() {
    std::lock_guard<std::mutex> guard(g_spareLock);
    return g_spare.bytes;
}

void ExpandBuffer::dropSpare() {
    SpareBlock spare;
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        std::swap(spare, g_spare);
    }
    std::free(spare.block);
}

ExpandBuffer::Storage ExpandBuffer::allocate(std::size_t& bytes) {
    if (bytes < kHugePage) {
        auto* p = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (p == nullptr)
            throw std::bad_alloc();
        return Storage(p, FreeStorage{bytes});
    }
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (std::uint8_t* spare = takeSpare(bytes))
        return Storage(spare, FreeStorage{bytes});
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE); // a hint: without huge pages the block still works
    return Storage(p, FreeStorage{bytes});
}

void ExpandBuffer::moveTo(std::size_t capacity) {
    Storage data = allocate(capacity);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

// Growing by a fixed step makes a large body quadratic; doubling keeps appends linear. The new
// capacity stays a multiple of the step, as small buffers always were.
void ExpandBuffer::grow(std::size_t needed) {
    std::size_t target = std::max(needed, std::min(m_capacity * 2, kMaxSize));
    const std::size_t step = m_growthStep;
    if (target % step != 0 && target <= kMaxSize - (step - target % step))
        target += step - target % step;
    moveTo(target);
}

std::uint32_t ExpandBuffer::lengthSince(std::size_t position, bool padEven) {
    if (position > m_size)
        throw std::out_of_range("length field beyond the written bytes");
    if (padEven && (m_size - position) % 2 != 0)
        writeByte(0x20);
    return static_cast<std::uint32_t>(m_size - position);
}

void ExpandBuffer::patchLength16(std::size_t position, bool padEven) {
    if (position < 2)
        throw std::out_of_range("length field before the buffer");
    const std::uint32_t length = lengthSince(position, padEven);
    if (length > 0xFFFF)
        throw std::length_error("length does not fit 16 bits");
    std::uint16_t value = static_cast<std::uint16_t>(length);
    if (getSwap())
        value = zubswap::swap16(value);
    std::memcpy(m_data.get() + position - 2, &value, 2);
}

void ExpandBuffer::patchLength32(std::size_t position, bool padEven) {
    if (position < 4)
        throw std::out_of_range("length field before the buffer");
    std::uint32_t value = lengthSince(position, padEven);
    if (getSwap())
        value = zubswap::swap32(value);
    std::memcpy(m_data.get() + position - 4, &value, 4);
}
