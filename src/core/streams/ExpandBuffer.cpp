#include "core/streams/ExpandBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Blocks from this size on are aligned to, and a whole number of, transparent huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

ExpandBuffer::ExpandBuffer(bool swap, std::uint32_t growthStep)
    : ZubStream(swap), m_growthStep(std::max<std::uint32_t>(growthStep, 1)) {}

void ExpandBuffer::write(const void* bytes, std::size_t count) {
    if (count == 0)
        return;
    if (count > kMaxSize - m_size)
        throw std::length_error("buffer would grow beyond 2 GiB");
    if (m_size + count > m_capacity)
        grow(m_size + count);
    std::memcpy(m_data.get() + m_size, bytes, count);
    m_size += count;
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

void ExpandBuffer::FreeStorage::operator()(std::uint8_t* p) const {
    std::free(p);
}

ExpandBuffer::Storage ExpandBuffer::allocate(std::size_t& bytes) {
    if (bytes < kHugePage) {
        auto* p = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (p == nullptr)
            throw std::bad_alloc();
        return Storage(p);
    }
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE); // a hint: without huge pages the block still works
    return Storage(p);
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
