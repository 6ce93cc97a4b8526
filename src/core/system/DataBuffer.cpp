/*
 * Lays typed elements over a byte block that is shared by name, private, or borrowed from another
 * buffer through attach. The block is obtained only when a non-zero size or contents arrive, and
 * release decides how to give it back according to where it came from. Element counts are turned
 * into bytes on the way in, and getCount reports bytes.
 */
#include "core/system/DataBuffer.h"

#include <cstring>

#include "core/system/CacheBuffer.h"

namespace util {

template <typename T>
DataBuffer<T>::DataBuffer(std::string name, std::size_t count) : m_name(std::move(name)) {
    if (count != 0) {
        resize(count);
    }
}

template <typename T> DataBuffer<T>::~DataBuffer() {
    release();
}

template <typename T> void DataBuffer<T>::acquireBlock() {
    if (m_name.empty()) {
        m_private = std::make_unique<CacheBuffer>();
        m_block = m_private.get();
    } else {
        m_block = acquireCacheBuffer(m_name);
    }
}

template <typename T> void DataBuffer<T>::release() {
    // A borrowed block belongs to the buffer it came from, so it is merely forgotten. Handing it
    // back here would drop a reference this object never took.
    if (m_block != nullptr && !m_attached) {
        if (m_private) {
            m_private.reset();
        } else {
            releaseCacheBuffer(m_name);
        }
    }
    m_block = nullptr;
    m_attached = false;
}

// The result is in bytes: a buffer of short resized to 10 elements reports 20.
template <typename T> std::size_t DataBuffer<T>::getCount() const {
    return m_block ? m_block->size() : 0;
}

template <typename T> void DataBuffer<T>::resize(std::size_t count) {
    if (count == 0) {
        release();
        return;
    }
    if (m_block == nullptr) {
        acquireBlock();
    }
    // The block may be shared by name or borrowed, in which case the new size shows in the other
    // buffers that use it, and growth discards their contents too.
    m_block->resize(count * sizeof(T));
}

template <typename T> void DataBuffer<T>::assign(const IBufferObject& other) {
    if (&other == this) {
        return;
    }
    release();
    const std::size_t bytes = other.getCount();
    const void* source = other.getData();
    if (bytes == 0 || source == nullptr) {
        return;
    }
    acquireBlock();
    // Held until the tag is set, so that users who take the block's lock do not see it half
    // filled. The nested lock inside resize is allowed because the mutex is recursive.
    std::lock_guard guard(m_block->lock());
    m_block->resize(bytes);
    if (m_block->data() != nullptr) {
        std::memcpy(m_block->data(), source, bytes);
        m_block->setTag(1);
    }
}

template <typename T> void DataBuffer<T>::attach(IBufferObject& other) {
    if (&other == this) {
        return;
    }
    release();
    // Only a buffer of the same element type matches; others fall through to the copy. If the
    // other buffer has no block yet, nothing is borrowed, and a later resize here obtains a block
    // of its own.
    if (auto* buffer = dynamic_cast<DataBuffer<T>*>(&other)) {
        m_block = buffer->m_block;
        m_attached = m_block != nullptr;
        return;
    }
    // Storage of another kind cannot be shared: take a copy instead.
    assign(other);
}

template <typename T> void DataBuffer<T>::setTag(int value) {
    if (m_block) {
        m_block->setTag(value);
    }
}

template <typename T> void* DataBuffer<T>::getData() const {
    return m_block ? m_block->data() : nullptr;
}

template class DataBuffer<char>;
template class DataBuffer<unsigned char>;
template class DataBuffer<short>;
template class DataBuffer<unsigned short>;
template class DataBuffer<int>;
template class DataBuffer<float>;

} // namespace util
