#pragma once

#include <memory>
#include <string>

#include "core/system/IBufferObject.h"

class CacheBuffer;

namespace util {

/// Elements of type T in a heap block. A buffer with a name shares the buffer cache's block of
/// that name with every other buffer of the name; one without a name owns a private block.
template <typename T> class DataBuffer : public IBufferObject {
public:
    explicit DataBuffer(std::string name = {}, std::size_t count = 0);
    ~DataBuffer() override;
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    /// Heap storage needs no mapping: both do nothing.
    void lock() override {}
    void unlock() override {}
    std::size_t getCount() const override;
    void resize(std::size_t count) override;
    void assign(const IBufferObject& other) override;
    void attach(IBufferObject& other) override;
    void setTag(int value) override;
    void* getData() const override;
    /// The elements, typed.
    T* data() const { return static_cast<T*>(getData()); }
    /// The block in use, null without one.
    CacheBuffer* block() const { return m_block; }
    const std::string& name() const { return m_name; }

private:
    void acquireBlock();
    void release();

    std::string m_name;
    CacheBuffer* m_block = nullptr;
    std::unique_ptr<CacheBuffer> m_private; // owns the block while it is private and not attached
    bool m_attached = false;
};

extern template class DataBuffer<char>;
extern template class DataBuffer<unsigned char>;
extern template class DataBuffer<short>;
extern template class DataBuffer<unsigned short>;
extern template class DataBuffer<int>;
extern template class DataBuffer<float>;

} // namespace util
