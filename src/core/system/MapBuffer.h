#pragma once

#include <cstddef>
#include <mutex>

#include "core/system/IBufferObject.h"

namespace util {

/// Elements of type T in an anonymous temporary file mapped into memory, so that large images
/// can live outside the heap. The file is made with O_TMPFILE in the configured folder (or as a
/// memfd when that folder cannot hold one), mode 0600, and never has a name on disk: nothing is
/// left behind, whatever way the process ends. The elements are mapped only while locked.
template <typename T> class MapBuffer : public IBufferObject {
public:
    explicit MapBuffer(std::size_t count = 0);
    ~MapBuffer() override;
    MapBuffer(const MapBuffer&) = delete;
    MapBuffer& operator=(const MapBuffer&) = delete;

    void lock() override;
    void unlock() override;
    std::size_t getCount() const override;
    void resize(std::size_t count) override;
    /// Both copy the other buffer's elements: a file buffer never shares its mapping.
    void assign(const IBufferObject& other) override;
    void attach(IBufferObject& other) override;
    /// File buffers keep no tag.
    void setTag(int) override {}
    /// The mapped elements; null while unlocked or when the file could not be made.
    void* getData() const override;

private:
    void closeLocked();
    void mapLocked();

    std::size_t m_count = 0;
    int m_fd = -1;
    void* m_view = nullptr;
    int m_lockCount = 0;
    mutable std::mutex m_lock;
};

extern template class MapBuffer<unsigned char>;
extern template class MapBuffer<short>;
extern template class MapBuffer<unsigned short>;

} // namespace util
