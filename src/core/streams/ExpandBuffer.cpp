#include "core/streams/ExpandBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

ExpandBuffer::ExpandBuffer(bool swap, std::uint32_t growthStep)
    : ZubStream(swap), m_growthStep(std::max<std::uint32_t>(growthStep, 1)) {}

void ExpandBuffer::write(const void* bytes, std::size_t count) {
    if (count == 0)
        return;
    if (count > kMaxSize - m_size)
        throw std::length_error("buffer would grow beyond 2 GiB");
    if (m_size + count > m_capacity)
        grow(m_size + count);
    std::memcpy(m_data.data() + m_size, bytes, count);
    m_size += count;
}

void ExpandBuffer::release() {
    m_data.release();
    m_capacity = 0;
    m_size = 0;
}

// Growing by a fixed step makes a large body quadratic; doubling keeps appends linear. The new
// capacity stays a multiple of the step, as small buffers always were. Large storage grows
// without a copy (see GrowableBytes).
void ExpandBuffer::grow(std::size_t needed) {
    std::size_t target = std::max(needed, std::min(m_capacity * 2, kMaxSize));
    const std::size_t step = m_growthStep;
    if (target % step != 0 && target <= kMaxSize - (step - target % step))
        target += step - target % step;
    m_data.reserve(target, m_size);
    m_capacity = target;
}
