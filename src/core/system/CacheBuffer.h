#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

/// A block of storage of the process-wide buffer cache: pixel and message bytes that several
/// buffers may share by name. The block never shrinks its allocation and never copies on growth.
class CacheBuffer {
public:
    CacheBuffer() = default;
    ~CacheBuffer();
    CacheBuffer(const CacheBuffer&) = delete;
    CacheBuffer& operator=(const CacheBuffer&) = delete;

    /// Sets the bytes in use. 0 frees the storage; a size above the capacity allocates exactly
    /// that many bytes anew (old contents are not kept) and sets the tag to 1; a size within
    /// the capacity only changes the size. When the allocation fails the block is left empty.
    void resize(std::size_t bytes);
    /// Frees the storage: no data, capacity and size 0.
    void clear();
    /// Takes the size and bytes of other (tag 1); a null or empty other clears this block.
    void copyFrom(const CacheBuffer* other);

    /// Modification tag: 0 in a new block, 1 after new storage or a copy, else what users set.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    /// The storage, null when there is none.
    unsigned char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    /// The block's own lock; its operations take it, users may hold it across several calls.
    std::recursive_mutex& lock() const { return m_lock; }

private:
    void clearLocked();

    int m_tag = 0;
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    mutable std::recursive_mutex m_lock;
};

/// The cache's block of that name, created empty when absent; adds one reference.
CacheBuffer* acquireCacheBuffer(const std::string& name);

/// Drops one reference to the named block; the last one deletes it. Unknown names are ignored.
void releaseCacheBuffer(const std::string& name);
