/*
 * Keeps bytes in a CacheBuffer block that is either owned here or acquired from the cache by name.
 * The block is taken at the first resize to a positive count and given back by a resize to 0 or by
 * the destructor. m_lock covers the use of m_block, not the bytes behind a pointer that getData
 * has handed out.
 */
#include "core/system/SyncDataBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/system/CacheBuffer.h"

namespace util {

SyncDataBuffer::SyncDataBuffer(std::string name) : m_name(std::move(name)) {}

SyncDataBuffer::~SyncDataBuffer() {
    std::lock_guard guard(m_lock);
    releaseLocked();
}

// The caller must hold m_lock. A set m_privateBlock tells that the block is owned here; otherwise
// it goes back to the cache under its name.
void SyncDataBuffer::releaseLocked() {
    if (m_block == nullptr) {
        return;
    }
    if (m_privateBlock) {
        m_privateBlock.reset();
    } else {
        releaseCacheBuffer(m_name);
    }
    m_block = nullptr;
}

void SyncDataBuffer::resize(int count, bool zeroFill) {
    if (count < 0) {
        return;
    }
    std::lock_guard guard(m_lock);
    if (count == 0) {
        releaseLocked();
        return;
    }
    if (m_block == nullptr) {
        if (m_name.empty()) {
            m_privateBlock = std::make_unique<CacheBuffer>();
            m_block = m_privateBlock.get();
        } else {
            m_block = acquireCacheBuffer(m_name);
        }
    }
    // A block already held is resized in place, so for a named buffer the new size shows in every
    // buffer sharing that block.
    m_block->resize(static_cast<std::size_t>(count));
    if (zeroFill && m_block->data() != nullptr) {
        std::memset(m_block->data(), 0, m_block->size());
    }
}

void SyncDataBuffer::assign(const SyncDataBuffer& other) {
    if (&other == this) {
        return;
    }
    const int count = other.getCount();
    resize(count);
    if (count == 0) {
        return;
    }
    const unsigned char* from = other.getData();
    unsigned char* to = getData();
    // The other buffer may have shrunk since its count was read; never copy past either end.
    const int bytes = std::min({count, other.getCount(), getCount()});
    // Two buffers of one name can share a block; the bytes are then already in place, and memcpy
    // must not get overlapping ranges.
    if (from != nullptr && to != nullptr && from != to && bytes > 0) {
        std::memcpy(to, from, static_cast<std::size_t>(bytes));
    }
}

unsigned char* SyncDataBuffer::getData() const {
    std::lock_guard guard(m_lock);
    return m_block != nullptr ? m_block->data() : nullptr;
}

int SyncDataBuffer::getCount() const {
    std::lock_guard guard(m_lock);
    return m_block != nullptr ? static_cast<int>(m_block->size()) : 0;
}

bool SyncDataBuffer::isEmpty() const {
    std::lock_guard guard(m_lock);
    return m_block == nullptr || m_block->data() == nullptr;
}

void SyncDataBuffer::setTag(int value) {
    std::lock_guard guard(m_lock);
    if (m_block != nullptr) {
        m_block->setTag(value);
    }
}

} // namespace util
