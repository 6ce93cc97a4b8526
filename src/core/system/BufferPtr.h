#pragma once

#include "core/system/IBufferObject.h"

namespace util {

/// Keeps a buffer locked while code works on its elements.
template <typename T> class BufferPtr {
public:
    explicit BufferPtr(IBufferObject* buffer) : m_buffer(buffer) {
        if (m_buffer) {
            m_buffer->lock();
        }
    }
    virtual ~BufferPtr() {
        if (m_buffer) {
            m_buffer->unlock();
        }
    }
    BufferPtr(const BufferPtr&) = delete;
    BufferPtr& operator=(const BufferPtr&) = delete;

    /// Unlocks and forgets the buffer.
    virtual void reset() {
        if (m_buffer) {
            m_buffer->unlock();
        }
        m_buffer = nullptr;
    }
    /// The elements, null without a buffer or storage.
    T* get() const { return m_buffer ? static_cast<T*>(m_buffer->getData()) : nullptr; }
    /// The element count.
    std::size_t count() const { return m_buffer ? m_buffer->getCount() / sizeof(T) : 0; }
    IBufferObject* buffer() const { return m_buffer; }

protected:
    IBufferObject* m_buffer;
};

/// A `BufferPtr` that also owns its buffer and deletes it after unlocking.
template <typename T> class AutoDeleteBufferPtr : public BufferPtr<T> {
public:
    explicit AutoDeleteBufferPtr(IBufferObject* buffer) : BufferPtr<T>(buffer) {}
    ~AutoDeleteBufferPtr() override { deleteBuffer(); }
    void reset() override { deleteBuffer(); }

private:
    void deleteBuffer() {
        IBufferObject* buffer = this->m_buffer;
        BufferPtr<T>::reset();
        delete buffer;
    }
};

} // namespace util
