/*
 * Keeps reference-counted byte blocks in one process-wide map, keyed by name. Acquiring a name
 * creates its block if needed and counts the user; the release that brings the count to zero
 * erases the entry and destroys the block. A returned pointer is therefore good only until its
 * holder's matching release. The map's mutex guards names and counts, while each block's own
 * recursive lock guards its bytes.
 */
#include "core/system/CacheBuffer.h"

#include <cstring>
#include <map>
#include <new>

namespace {

struct CacheBufferPtr {
    int count = 0;
    std::unique_ptr<CacheBuffer> block = std::make_unique<CacheBuffer>();
};

struct CacheBufferMap {
    std::mutex lock;
    std::map<std::string, CacheBufferPtr> entries;
};

// Never destroyed: buffers that live in other static objects may still hand their blocks back
// while the program ends.
CacheBufferMap& cache() {
    static auto* map = new CacheBufferMap;
    return *map;
}

} // namespace

CacheBuffer::~CacheBuffer() {
    std::lock_guard guard(m_lock);
    clearLocked();
}

void CacheBuffer::clearLocked() {
    m_data.reset();
    m_capacity = 0;
    m_size = 0;
}

void CacheBuffer::clear() {
    std::lock_guard guard(m_lock);
    clearLocked();
}

void CacheBuffer::resize(std::size_t bytes) {
    std::lock_guard guard(m_lock);
    if (bytes == 0) {
        clearLocked();
        return;
    }
    // The allocation is reused: after sizes 100 and then 40 the capacity is still 100, so a resize
    // to 80 keeps the same address and leaves the tag alone.
    if (bytes <= m_capacity) {
        m_size = bytes;
        return;
    }
    // The old bytes go before the new ones are requested, so the two never take up memory
    // together.
    clearLocked();
    m_data.reset(new (std::nothrow) unsigned char[bytes]);
    if (m_data) {
        m_capacity = m_size = bytes;
        m_tag = 1;
    }
}

void CacheBuffer::copyFrom(const CacheBuffer* other) {
    if (other == this) {
        return;
    }
    if (other == nullptr) {
        clear();
        return;
    }
    // Both locks at once, taken so that two opposite copies cannot lock each other out.
    std::scoped_lock guard(m_lock, other->m_lock);
    if (other->m_size == 0 || other->m_data == nullptr) {
        clearLocked();
        return;
    }
    // This locks m_lock a second time on the same thread, which works only because the mutex is
    // recursive.
    resize(other->m_size);
    if (m_data) {
        std::memcpy(m_data.get(), other->m_data.get(), m_size);
        m_tag = 1;
    }
}

CacheBuffer* acquireCacheBuffer(const std::string& name) {
    CacheBufferMap& map = cache();
    std::lock_guard guard(map.lock);
    CacheBufferPtr& entry = map.entries[name];
    ++entry.count;
    return entry.block.get();
}

void releaseCacheBuffer(const std::string& name) {
    CacheBufferMap& map = cache();
    std::lock_guard guard(map.lock);
    const auto it = map.entries.find(name);
    if (it != map.entries.end() && --it->second.count <= 0) {
        map.entries.erase(it);
    }
}
